/*
 * Watches a waiting caller for too long a silence, for used-up time and for a lost carrier.
 * CheckTimeouts first runs CheckKeyboardAndTimeLimit, which may end the session, and then closes
 * and reopens a remote line that has been idle for certain spans. Both measure idle time from the
 * caller's lastKeySecond, which they may also set. A carrier found missing after the reopening
 * leads to HandleCarrierLoss.
 */
#include "lintel/check_timeouts.h"

#include <string>

#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/end_session.h"
#include "lintel/kit_clock.h"
#include "lintel/open_line.h"
#include "lintel/session_error_trap.h"
#include "platform/console/local_console.h"
#include "platform/line/serial_line.h"

namespace lintel {

namespace {

// Both ends count: 50 and 55 are inside, 56 is not. The first span lies below the shortest
// time-out of 60 seconds, so it comes before any keyboard time-out.
bool InReopenWindow(int32_t idle) {
  return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115);
}

// "Keyboard timeout after 5.0 minutes . . ." for 300 seconds.
std::string KeyboardTimeoutText(int16_t seconds) {
  return "Keyboard timeout after " + std::to_string(seconds / 60) + "." +
         std::to_string(seconds % 60 * 100 / 60) + " minutes . . .";
}

}  // namespace

void CheckKeyboardAndTimeLimit(getsys::Session& session, int32_t& lastKeySecond) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    // A value below 1 means no key time is known yet; idle time then starts now instead of
    // counting from midnight.
    if (lastKeySecond < 1) lastKeySecond = SecondsSinceMidnight(session);
    const int32_t idle = SecondsSince(session, lastKeySecond);
    // Zero or another value under a minute is replaced by five minutes, and the record keeps the
    // new value.
    if (r.keyboardTimeoutSeconds < 60) r.keyboardTimeoutSeconds = 300;

    // The limit itself is still allowed: with 300 seconds, an idle time of 301 is the first to end
    // the session.
    if (idle > r.keyboardTimeoutSeconds) {
      display::LineBreaks(session, 2);
      display::WriteText(session, KeyboardTimeoutText(r.keyboardTimeoutSeconds),
                         {.colour = 12, .bell = 1, .lineBreak = 1, .centre = 1});
      display::WaitSeconds(session, 3);
      EndSession(session, "Y");
    }
    if (r.minutesLeft < 2) {
      display::LineBreaks(session, 1);
      display::WriteText(session, "Sorry, but your time has expired!",
                         {.colour = 12, .bell = 1, .lineBreak = 1, .centre = 1});
      EndSession(session, "Y");
    }
  });
}

void CheckTimeouts(getsys::Session& session, int32_t& lastKeySecond) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    CheckKeyboardAndTimeLimit(session, lastKeySecond);
    const int32_t idle = SecondsSince(session, lastKeySecond);
    session.io.console.SetCursor(r.cursorRow, r.cursorCol);

    if (r.localMode == 0 && InReopenWindow(idle)) {
      // An idle line is given back and taken up again, as the FOSSIL driver allowed; the
      // carrier is tested before the watch is armed again.
      platform::SerialLine& line = session.io.line;
      // Switched off first so that the door's own closing of the line is not taken for a lost
      // carrier.
      line.EnableCarrierNotification(false);
      line.CommClose();
      // The re-open's pause is idle time of the caller's: the time-out still counts it.
      const int32_t idleSince = lastKeySecond;
      display::WaitSeconds(session, 2);
      lastKeySecond = idleSince;
      OpenCallerLine(session);
      if (line.CommCarrierLost() == 0) {
        ArmCarrierNotification(session);
        r.localMode = 0;
      } else {
        HandleCarrierLoss(session);
      }
    }
  });
}

void HandleCarrierLoss(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  session.io.line.EnableCarrierNotification(false);
  if (r.displayOn == -1) {
    display::ClearScreen(session);
    platform::LocalConsole& console = session.io.console;
    console.SetCursor(10, 20);
    console.SetColour(12, 0);
    console.Print("Carrier lost ...");
    console.SetColour(11, 0);
    console.Print(" Loading " + r.bbsProgramName);
    console.NewLine();
    console.SetColour(15, 0);
  }
  // The [[noreturn]] promise of this function rests on EndSession not returning.
  EndSession(session, "N");
}

}  // namespace lintel
