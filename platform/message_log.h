#pragma once

#include <string_view>

namespace platform {

// How much a logged message matters: an error ends or spoils a call (LINTEL.ERR lines, lost
// lines, refused files); a notice is a message the sysop's screen shows that a sysop may want
// to read later.
enum class LogLevel { kNotice, kError };

// Where the door and KESTRIDE also write each message that the sysop's screen shows, for nodes
// nobody watches: syslog, a file, or nowhere (LINTEL_LOG). A message is one line of text; it
// names the file or device concerned where there is one.
class MessageLog {
 public:
  virtual ~MessageLog() = default;
  virtual void Write(LogLevel level, std::string_view message) = 0;
  // The node the door serves, once the drop file has said it; lines before then name none.
  virtual void SetNode(int node) { (void)node; }
};

// Writes to `log` when there is one (unit tests may have none).
inline void LogMessage(MessageLog* log, LogLevel level, std::string_view message) {
  if (log != nullptr) log->Write(level, message);
}

}  // namespace platform
