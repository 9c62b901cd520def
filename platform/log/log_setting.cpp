/*
 * Turns the LINTEL_LOG value into a choice of destination, trimming blanks at both ends first.
 */
#include "platform/log/log_setting.h"

#include <strings.h>

#include "platform/environment.h"

namespace platform {

namespace {

bool IsOneOf(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (strcasecmp(text.c_str(), word) == 0) return true;
  }
  return false;
}

}  // namespace

LogSetting ParseLogSetting(std::string_view value) {
  const size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = value.find_last_not_of(" \t");
  const std::string text(value.substr(first, last - first + 1));
  // Words match whole and in any case: " OFF " switches the log off, while "offline.log" names a
  // file.
  if (IsOneOf(text, {"syslog"})) return {};
  if (IsOneOf(text, {"off", "none", "no", "0", "false"})) return {LogSetting::Kind::Off, ""};
  return {LogSetting::Kind::File, text};
}

LogSetting LogSettingOf(const Environment& environment) {
  return ParseLogSetting(environment.GetOrEmpty("LINTEL_LOG"));
}

}  // namespace platform
