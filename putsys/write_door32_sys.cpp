#include "putsys/write_door32_sys.h"

#include "display/error_trap.h"
#include "platform/dos/dos_file.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

constexpr size_t kMinutesLeftLine = 9;

}  // namespace

std::string WithLineReplaced(std::string_view bytes, size_t lineNumber, std::string_view text) {
  // Lines end as the reader ends them: CR LF, a lone CR or LF, or the end-of-file mark.
  size_t start = 0;
  for (size_t n = 1; n < lineNumber; ++n) {
    const size_t end = bytes.find_first_of("\r\n\x1a", start);
    if (end == std::string_view::npos || bytes[end] == '\x1a') return std::string(bytes);
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  if (start >= bytes.size() || bytes[start] == '\x1a') return std::string(bytes);
  size_t end = bytes.find_first_of("\r\n\x1a", start);
  if (end == std::string_view::npos) end = bytes.size();
  std::string replaced(bytes.substr(0, start));
  replaced += text;
  replaced += bytes.substr(end);
  return replaced;
}

void WriteDoor32Sys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    if (!r.door32SysBytes.empty()) {
      platform::ReplaceFileAtomically(
          session.io.paths, r.dropFilePath,
          WithLineReplaced(r.door32SysBytes, kMinutesLeftLine, PlainNumber(r.minutesLeft)),
          platform::location::kDoor32SysWriter);
      return;
    }
    TextDropFile file;
    for (size_t n = 1; n <= r.door32SysLines.size(); ++n) {
      file.Add(n == kMinutesLeftLine ? PlainNumber(r.minutesLeft) : r.door32SysLines[n - 1]);
    }
    ReplaceDropFile(session, file, platform::location::kDoor32SysWriter);
  });
}

}  // namespace putsys
