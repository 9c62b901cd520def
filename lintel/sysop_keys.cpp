/*
 * Acts on the sysop's local keys by changing the session record and redrawing the display to
 * match. DispatchSysopKey takes the key from lastKeyCode and either edits a field through the
 * small helpers or hands over to the shell, the chat or the end of the session. Switches in the
 * record hold -1 for on and 0 for off. With the display on, text runs in rows 1 to 23 and the two
 * rows below stay outside that window.
 */
#include "lintel/sysop_keys.h"

#include <cstdint>
#include <limits>

#include "display/status_line.h"
#include "lintel/end_session.h"
#include "lintel/sysop_chat.h"
#include "lintel/sysop_shell.h"
#include "platform/console/local_console.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// Extended keys: scan code * 256.
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kF3 = 0x3D00;
constexpr uint16_t kF4 = 0x3E00;
constexpr uint16_t kF5 = 0x3F00;
constexpr uint16_t kF7 = 0x4100;
constexpr uint16_t kF8 = 0x4200;
constexpr uint16_t kF9 = 0x4300;
constexpr uint16_t kF10 = 0x4400;
constexpr uint16_t kAltX = 0x2D00;
constexpr uint16_t kAltN = 0x3100;

// Whatever is not -1 turns on: a field holding 1 becomes -1, and only -1 becomes 0.
void Toggle(int16_t& flag) {
  flag = flag == -1 ? 0 : -1;
}

// Time and level are not bounded, but they never wrap round: past the field's range the
// key is an overflow, as the PC reported it.
template <typename Field>
void AddTo(Field& field, int step) {
  // The sum is made in 64 bits and stored only once it fits: an int16_t at 32765 plus 5 gives
  // 32770, above 32767, so this throws and the field keeps 32765.
  const int64_t value = int64_t{field} + step;
  if (value < std::numeric_limits<Field>::min() || value > std::numeric_limits<Field>::max()) {
    throw platform::RunTimeError{platform::kOverflow, platform::location::kSysopKeys};
  }
  field = static_cast<Field>(value);
}

void ToggleWithHelp(getsys::Session& session, int16_t& flag) {
  Toggle(flag);
  // Cleared first, so ToggleHelpLine starts from the same state whether or not the help line was
  // up.
  session.record.helpLineShown = 0;
  display::ToggleHelpLine(session);
}

void SetPcboardFlag(getsys::Session& session, const char* flag) {
  getsys::SessionRecord& r = session.record;
  if (!getsys::IsPcboardSession(r.dropFileKind)) return;
  // The same key again puts back a blank, while the other key replaces the flag: X then N leaves
  // N, X then X leaves a space.
  r.sysopFlag = r.sysopFlag == flag ? " " : flag;
  if (r.displayOn == -1) display::DrawStatusLine(session);
}

}  // namespace

void ToggleLocalDisplay(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  platform::LocalConsole& console = session.io.console;
  if (r.displayOn == 0) {
    r.displayOn = -1;
    // Rows 24 and 25 are out of reach of the 1-23 window, so it is widened to blank them and
    // narrowed again afterwards.
    console.SetTextWindow(1, 25);
    console.SetCursor(24, 1);
    console.ShowCursor(true);
    console.SetColour(0, 7);
    console.Print(std::string(80, ' '));
    console.SetCursor(25, 1);
    console.Print(std::string(80, ' '));
    console.SetColour(7, 0);
    console.SetTextWindow(1, 23);
    console.SetCursor(1, 1);
    console.ShowCursor(true);
    display::DrawStatusLine(session);
  } else {
    r.displayOn = 0;
    console.SetTextWindow(1, 25);
    console.SetColour(7, 0);
    console.SetCursor(1, 1);
    console.ShowCursor(false);
    console.ClearAll();
  }
}

void DispatchSysopKey(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  switch (static_cast<uint16_t>(r.lastKeyCode)) {
    case kUp:
      // Up lowers the adjustment and Down raises it.
      AddTo(r.sysopTimeAdjust, -5);
      display::DrawStatusLine(session);
      break;
    case kDown:
      AddTo(r.sysopTimeAdjust, 5);
      display::DrawStatusLine(session);
      break;
    case kRight:
      AddTo(r.securityLevel, 1);
      display::DrawStatusLine(session);
      break;
    case kLeft:
      AddTo(r.securityLevel, -1);
      display::DrawStatusLine(session);
      break;
    case kHome:
      display::ToggleHelpLine(session);
      break;
    case kF3:
      ToggleWithHelp(session, r.printerOn);
      break;
    case kF4:
      ToggleWithHelp(session, r.pageBell);
      break;
    case kF5:
      SysopShell(session);
      break;
    case kF7:
      ToggleWithHelp(session, r.callerAlarm);
      break;
    case kF8:
      EndSession(session, "Y");
    case kF9:
      ToggleLocalDisplay(session);
      break;
    case kF10:
      // While chatActive is set F10 is ignored, so no second chat starts from here inside the
      // first.
      if (r.chatActive == 0) SysopChat(session);
      break;
    case kAltX:
      SetPcboardFlag(session, "X");
      break;
    case kAltN:
      SetPcboardFlag(session, "N");
      break;
    default:
      break;
  }
}

}  // namespace lintel
