/*
 * Drives one call in a fixed order: the presentation can be chosen only after start-up and the RIP
 * probe have filled in the session record, and the banner and menus then both follow that one
 * choice.
 */
#include "talvern/door_main.h"

#include "display/error_trap.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/detect_rip_terminal.h"
#include "lintel/door_startup.h"
#include "platform/run_time_error.h"
#include "talvern/banner.h"
#include "talvern/call_log.h"
#include "talvern/menus.h"

namespace talvern {

Presentation ChoosePresentation(const getsys::SessionRecord& record) {
  // RIP is tested first, so a terminal that answered the query gets it even when ansiGraphics is
  // 0.
  if (record.ripDetected == 1) return Presentation::Rip;
  if (record.ansiGraphics == 0) return Presentation::Plain;
  return Presentation::Ansi;
}

void RunDoor(getsys::Session& session, std::string_view argumentText) {
  getsys::SessionRecord& r = session.record;
  // The identity goes into the record before DoorStartup, so it is already there while start-up
  // runs.
  r.doorName = kDoorName;
  r.doorVersion = kDoorVersion;
  lintel::DoorStartup(session, argumentText);
  display::WithErrorTrap(session, [&] {
    r.ansiDetected = 1;
    r.ripCheckEnabled = 1;
    lintel::DetectRipTerminal(session);
    display::ClearScreen(session);
    WriteDoorText(session, "Checking for rip script.", 14, 1, 1, 12);
    display::WaitSeconds(session, 2);
    const Presentation presentation = ChoosePresentation(r);
    ShowBanner(session, presentation);
    AppendCallLogHeader(session);
    RunMenus(session, presentation);
  });
  throw platform::ProgramExit{0};  // the menus never come back
}

}  // namespace talvern
