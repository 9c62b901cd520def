#include "lintel/detect_rip_terminal.h"

#include <cctype>
#include <functional>
#include <string>
#include <string_view>

#include "display/carrier_watch.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/session_error_trap.h"
#include "platform/clock.h"
#include "platform/line/serial_line.h"
#include "platform/waiter.h"

namespace lintel {

namespace {

// Characters of a RIP terminal's answer after "RIP" that make it whole ("RIPSCRIP015400").
constexpr size_t kRipAnswerTail = 6;

bool RipAnswerComplete(std::string_view reply) {
  const size_t at = getsys::UpperCase(std::string(reply)).find("RIP");
  return at != std::string::npos && reply.size() - (at + 3) >= kRipAnswerTail;
}

// True when `from` starts with one or more digits followed by `end`; `next` is just past it.
bool DigitsThen(std::string_view text, size_t from, char end, size_t& next) {
  size_t at = from;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at == from || at >= text.size() || text[at] != end) return false;
  next = at + 1;
  return true;
}

// A whole cursor-position report: ESC "[" digits ";" digits "R".
bool HoldsCursorReport(std::string_view reply) {
  for (size_t at = reply.find("\x1b["); at != std::string_view::npos;
       at = reply.find("\x1b[", at + 1)) {
    size_t next = 0;
    if (DigitsThen(reply, at + 2, ';', next) && DigitsThen(reply, next, 'R', next)) return true;
  }
  return false;
}

// Takes in what the terminal answers for `seconds` DOS seconds, or until `complete` holds
// for what came so far. The carrier watch runs at every wake-up.
std::string CollectAnswer(getsys::Session& session, int seconds,
                          const std::function<bool(std::string_view)>& complete) {
  platform::SerialLine& line = session.io.line;
  std::string answer;
  const int64_t deadline = platform::TickDeadlineMs(session.io.clock.MonotonicMs(), seconds);
  for (;;) {
    while (line.CommCharReady() == 1) {
      const char byte = static_cast<char>(line.CommReadChar());
      // A line that floods the probe is read and dropped past the longest text.
      if (answer.size() < getsys::kLongestText) answer += byte;
    }
    if (complete(answer) || session.io.clock.MonotonicMs() >= deadline) return answer;
    session.io.waiter.WaitUntil(deadline, {{&line, true}});
    display::CheckCarrierNotification(session);
  }
}

}  // namespace

void DetectRipTerminal(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (r.localMode != 0) {
      r.ansiDetected = -1;
      return;
    }
    platform::SerialLine& line = session.io.line;
    if (r.ripCheckEnabled != 0) {
      line.CommPurgeInput();
      r.terminalReply = "";
      line.CommSendString("\x1b[!");
      display::CheckCarrierNotification(session);
      r.terminalReply = CollectAnswer(session, 1, RipAnswerComplete);
      if (getsys::UpperCase(r.terminalReply).find("RIP") != std::string::npos) r.ripDetected = 1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      line.CommPurgeInput();
      line.CommSendString("\x1b[6n");
      display::CheckCarrierNotification(session);
      const std::string answer = CollectAnswer(session, 2, HoldsCursorReport);
      if (answer.find('[') != std::string::npos) {
        r.ansiDetected = -1;
        line.CommPurgeInput();
        return;
      }
    }
  });
}

}  // namespace lintel
