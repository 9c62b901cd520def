#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/log/syslog_sink.h"
#include "platform/message_log.h"

namespace testsupport {

struct LoggedLine {
  platform::LogLevel level;
  std::string text;
};

// A message log that keeps what it is given, for tests of who logs what.
class RecordingLog final : public platform::MessageLog {
 public:
  void Write(platform::LogLevel level, std::string_view message) override {
    lines.push_back({level, std::string(message)});
  }
  void SetNode(int value) override { node = value; }
  // Every line's text, joined by newlines, for a quick look in a failure message.
  std::string All() const {
    std::string all;
    for (const LoggedLine& line : lines) all += line.text + "\n";
    return all;
  }

  std::vector<LoggedLine> lines;
  int node = 0;
};

// What would have gone to syslog.
class RecordingSyslog final : public platform::SyslogSink {
 public:
  void Send(platform::LogLevel level, std::string_view text) override {
    lines.push_back({level, std::string(text)});
  }
  std::vector<LoggedLine> lines;
};

}  // namespace testsupport
