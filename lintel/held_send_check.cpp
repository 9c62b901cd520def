#include "lintel/held_send_check.h"

#include <cstdint>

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
    CheckKeyboardAndTimeLimit(session, session.record.lastKeySecond);
    return true;
  }

 private:
  getsys::Session* session_;
  bool checking_ = false;
  int32_t lastMark_ = -1;
};

}  // namespace

void WatchHeldSends(getsys::Session& session) {
  session.io.line.SetSendWaitCheck(HeldSendCheck(session));
}

}  // namespace lintel
