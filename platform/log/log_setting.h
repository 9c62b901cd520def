#pragma once

#include <string>
#include <string_view>

namespace platform {

class Environment;

// LINTEL_LOG: where the programs' messages also go. Unset or empty: syslog. "syslog";
// "off" (or "none", "no", "0", "false"); anything else is a file, a DOS or a host name.
struct LogSetting {
  enum class Kind { Syslog, File, Off };
  Kind kind = Kind::Syslog;
  std::string path;  // Kind::File: the name as the sysop wrote it
};

LogSetting ParseLogSetting(std::string_view value);
LogSetting LogSettingOf(const Environment& environment);

}  // namespace platform
