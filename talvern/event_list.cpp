/*
 * Lets a caller add a name to the event batch file, shows that file, and runs a separate batch for
 * the sysop. Adding appends one command line to TALVERN.BAT and confirms it on screen; viewing
 * reads the same file, so a new entry shows up there.
 */
#include "talvern/event_list.h"

#include "display/idle_clock.h"
#include "display/session_lock_wait.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/node_activity.h"
#include "lintel/prompts.h"
#include "lintel/show_text_file.h"
#include "platform/dos/append_record.h"
#include "platform/dos/command_interpreter.h"
#include "platform/locations.h"
#include "talvern/banner.h"
#include "talvern/list_text.h"
#include "talvern/print_zones.h"

namespace talvern {

std::string EventListLine(const std::string& userName) {
  std::string name;
  // These characters pipe, redirect or expand variables in a batch file, so they are dropped from
  // the name: A<B|C becomes ABC.
  for (char c : WithoutControlBytes(userName)) {
    if (c != '|' && c != '<' && c != '>' && c != '%') name += c;
  }
  // The cut comes after the filtering, so dropped characters do not use up the allowed length.
  std::string line = "VORDIX " + name.substr(0, kLongestListedName);
  NextPrintZone(line);
  return line + "/TALVERN";
}

void AddToEventList(getsys::Session& session, Presentation presentation) {
  getsys::SessionRecord& r = session.record;
  // The upper-case name is stored back in the session record, so later steps of the call see it
  // too.
  r.userName = getsys::UpperCase(r.userName);
  platform::AppendRecord(session.io.paths, "TALVERN.BAT", EventListLine(r.userName) + "\r\n",
                         platform::location::kEventList, display::SessionLockWait(session));

  display::ClearScreen(session);
  if (presentation == Presentation::Rip) {
    std::string added = "added.dat";
    lintel::ShowTextFile(session, added, 0, 1);
  } else {
    WriteDoorText(session, "You have been added to our event!!!", 10, 0, 0, 12);
  }
  display::WaitSeconds(session, 3);
}

void ViewEventList(getsys::Session& session, Presentation presentation) {
  display::ClearScreen(session);
  std::string list = "TALVERN.BAT";
  if (presentation == Presentation::Rip) {
    lintel::ShowTextFile(session, list, 0, 1);
  } else {
    lintel::SendScreenFile(session, list, 1, 1);
  }
  lintel::PressEnterPrompt(session);
}

void RunSysopBatch(getsys::Session& session) {
  // This must stay a named object: a temporary would end the batch-file activity before the batch
  // runs.
  const lintel::NodeActivityScope activity(session, platform::NodeActivity::kBatchFile,
                                           "TAL001.BAT");
  session.io.commands.Run("TAL001.BAT");
  // Restarting the clock after the batch keeps its running time from counting as the caller's idle
  // time.
  display::RestartIdleClock(session);
}

}  // namespace talvern
