/*
 * Passes messages to the system's syslog.
 */
#include "platform/log/syslog_sink.h"

#include <syslog.h>

#include <string>

namespace platform {

SystemSyslog::SystemSyslog(const char* ident) {
  openlog(ident, LOG_PID, LOG_USER);
}

SystemSyslog::~SystemSyslog() {
  closelog();
}

void SystemSyslog::Send(LogLevel level, std::string_view text) {
  const std::string line(text);
  // The fixed "%s" keeps percent signs in a message from being read as format directives.
  syslog(level == LogLevel::kError ? LOG_ERR : LOG_NOTICE, "%s", line.c_str());
}

}  // namespace platform
