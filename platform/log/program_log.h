#pragma once

#include <string>
#include <string_view>

#include "platform/log/log_setting.h"
#include "platform/message_log.h"

namespace platform {

class Clock;
class DosPaths;
class SyslogSink;
class Waiter;

// What the log file's appends work with: its name is resolved through the drive map, its
// lock waited for in the program's wait.
struct LogFilePlatform {
  const Clock& clock;
  Waiter& waiter;
  const DosPaths& paths;
};

// The message log of the programs, as LINTEL_LOG chose: syslog, a file or nothing. A file is
// named once, at the start (a relative name in the directory the program started in, so a
// later CD does not move it), and each message is one locked append to it. A log that fails
// never ends or holds up the program: a file that cannot be written sends the message to
// syslog instead, with one line saying why.
class ProgramLog final : public MessageLog {
 public:
  // `program` must outlive the log (a string literal).
  ProgramLog(const LogSetting& setting, const char* program, LogFilePlatform platform,
             SyslogSink& syslog);

  void Write(LogLevel level, std::string_view message) override;
  void SetNode(int node) override { node_ = node; }

 private:
  bool AppendToFile(LogLevel level, std::string_view message, int16_t& errorCode);
  void SendToSyslog(LogLevel level, std::string_view message);

  LogSetting setting_;
  const char* program_;
  LogFilePlatform platform_;
  SyslogSink& syslog_;
  std::string filePath_;
  std::string fileProblem_;  // why the file's name cannot be used
  bool fileProblemTold_ = false;
  bool writing_ = false;  // a message the log's own append gives is not logged through it
  int node_ = 0;
  int pid_ = 0;
};

}  // namespace platform
