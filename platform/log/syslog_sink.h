#pragma once

#include <string_view>

#include "platform/message_log.h"

namespace platform {

// Where the log's syslog lines go: the system's syslog in the programs, a capture in tests.
class SyslogSink {
 public:
  virtual ~SyslogSink() = default;
  virtual void Send(LogLevel level, std::string_view text) = 0;
};

// The system's syslog (facility user, tagged with the program's name and pid). Nothing is
// written anywhere else when no syslog daemon listens.
class SystemSyslog final : public SyslogSink {
 public:
  // `ident` must outlive this object (a string literal).
  explicit SystemSyslog(const char* ident);
  ~SystemSyslog() override;
  SystemSyslog(const SystemSyslog&) = delete;
  SystemSyslog& operator=(const SystemSyslog&) = delete;

  void Send(LogLevel level, std::string_view text) override;
};

}  // namespace platform
