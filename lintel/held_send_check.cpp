#include "lintel/held_send_check.h"

#include <cstdint>

#include "display/idle_clock.h"
#include "display/status_line.h"
#include "lintel/check_timeouts.h"
#include "lintel/kit_clock.h"
#include "platform/line/serial_line.h"

namespace lintel {

namespace {

// The check's own state lives in the line's copy of it.
class HeldSendCheck {
 public:
  explicit HeldSendCheck(getsys::Session& session) : session_(&session) {}

  bool operator()() {
    if (checking_) return false;  // a send of the end itself
    checking_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{checking_};
    getsys::Session& session = *session_;
    // The time limit reads the minutes left that the status refresh computes.
    const int32_t mark = SecondsSinceMidnight(session) / 30;
    if (mark != lastMark_) {
      display::DrawStatusLine(session);
      lastMark_ = mark;
    }
    // A line that still takes bytes carries a screen to a slow caller: the door's work,
    // not the caller's idleness. Only a line that took nothing since the last look counts.
    const uint64_t taken = session.io.line.BytesTaken();
    if (taken != lastTaken_) display::RestartIdleClock(session);
    lastTaken_ = taken;
    CheckKeyboardAndTimeLimit(session, session.record.lastKeySecond);
    return true;
  }

 private:
  getsys::Session* session_;
  bool checking_ = false;
  int32_t lastMark_ = -1;
  uint64_t lastTaken_ = 0;
};

}  // namespace

void WatchHeldSends(getsys::Session& session) {
  session.io.line.SetSendWaitCheck(HeldSendCheck(session));
}

}  // namespace lintel
