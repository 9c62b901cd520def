// Preloaded into a program under test: what it gives syslog is appended, one line per message
// ("<priority> <ident>: <text>"), to the file LINTEL_TEST_SYSLOG names, instead of reaching
// the system's log.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* capturedIdent = "";

void Capture(int priority, const char* format, va_list arguments) {
  const char* path = std::getenv("LINTEL_TEST_SYSLOG");
  if (path == nullptr) return;
  char text[4096];
  std::vsnprintf(text, sizeof text, format, arguments);
  const std::string line = std::to_string(priority & 7) + " " + capturedIdent + ": " + text + "\n";
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) {
  capturedIdent = ident != nullptr ? ident : "";
}

void closelog() {}

void vsyslog(int priority, const char* format, va_list arguments) {
  Capture(priority, format, arguments);
}

void syslog(int priority, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Capture(priority, format, arguments);
  va_end(arguments);
}

// The fortified forms a build with _FORTIFY_SOURCE calls.
void __vsyslog_chk(int priority, int, const char* format, va_list arguments) {
  Capture(priority, format, arguments);
}

void __syslog_chk(int priority, int, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Capture(priority, format, arguments);
  va_end(arguments);
}

}  // extern "C"
