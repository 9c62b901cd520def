/*
 * Builds the text of log entries for both destinations, passing each message through the same
 * clean-up so that one message stays one line.
 */
#include "platform/log/log_line.h"

#include <cstdio>

namespace platform {

std::string LoggedText(std::string_view message) {
  std::string text(message.substr(0, kLongestLoggedMessage));
  for (char& c : text) {
    // Without the unsigned cast, bytes from 0x80 up could count as negative and turn into "?" too.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

std::string NodeText(int node) {
  return node > 0 ? "node " + std::to_string(node) : "node -";
}

std::string LogFileLine(const WallTime& time, std::string_view program, int pid, int node,
                        LogLevel level, std::string_view message) {
  char stamp[32];
  // The remainders bound each field's width, so the usual 19 characters and their NUL fit well
  // within the buffer.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", time.year % 10000,
                time.month % 100, time.day % 100, time.hour % 100, time.minute % 100,
                time.second % 100);
  std::string line = stamp;
  line += ' ';
  line += program;
  line += '[' + std::to_string(pid) + "] " + NodeText(node);
  line += level == LogLevel::kError ? " error: " : " notice: ";
  line += LoggedText(message);
  line += '\n';
  return line;
}

std::string SyslogText(int node, std::string_view message) {
  return NodeText(node) + ": " + LoggedText(message);
}

}  // namespace platform
