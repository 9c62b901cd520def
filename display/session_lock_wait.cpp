#include "display/session_lock_wait.h"

#include <algorithm>
#include <cstdint>

#include "display/carrier_watch.h"
#include "platform/console/local_console.h"

namespace display {

namespace {

constexpr int kNoticeRow = 22;
constexpr int kColumns = 80;
// Bright yellow on red: a notice the sysop cannot take for the caller's screen.
constexpr uint8_t kNoticeAttribute = 0x4E;

}  // namespace

void ShowLocalNotice(platform::LocalConsole& console, std::string_view text) {
  const std::string_view shown = text.substr(0, kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    const size_t at = static_cast<size_t>(column - 1);
    const auto character = static_cast<uint8_t>(at < shown.size() ? shown[at] : ' ');
    console.WriteCell(kNoticeRow, column, character, kNoticeAttribute);
  }
  console.Paint();
}

platform::LockWait SessionLockWait(getsys::Session& session) {
  return platform::LockWait{
      session.io.clock, session.io.waiter,
      [&session](const std::string& text) { ShowLocalNotice(session.io.console, text); },
      [&session](const std::string& text) {
        session.reporterNote = text;
        ShowLocalNotice(session.io.console, text);
      },
      // A hang-up (SIGTERM, SIGHUP, a lost line) ends the wait and the call as anywhere else.
      [&session] { CheckCarrierNotification(session); }, session.io.log};
}

}  // namespace display
