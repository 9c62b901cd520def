/*
 * Reads the two directory settings from the environment on top of the defaults held in Settings.
 * ReadDirectory replaces a default only with a value that SplitsACommandLine lets through. The
 * first refused value fills the problem text and ends the reading, so one message describes one
 * setting.
 */
#include "kestride/settings.h"

#include "platform/environment.h"

namespace kestride {

namespace {

bool SplitsACommandLine(const std::string& value) {
  for (char c : value) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would be
    // refused as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return true;
  }
  return false;
}

// The value as a message can show it: control characters as "?".
std::string Shown(std::string value) {
  for (char& c : value) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  }
  return value;
}

bool ReadDirectory(const platform::Environment& environment, const char* name,
                   std::string& directory, std::string& problem) {
  const std::string value = environment.GetOrEmpty(name);
  if (value.empty()) return true;
  if (SplitsACommandLine(value)) {
    problem = std::string("kestride: ") + name + " must be one word without blanks or control " +
              "characters, as the COPY and CD commands take it: \"" + Shown(value) + "\"";
    return false;
  }
  directory = value;
  return true;
}

}  // namespace

std::optional<Settings> ReadSettings(const platform::Environment& environment,
                                     std::string& problem) {
  Settings settings;
  if (!ReadDirectory(environment, kBbsDirectorySetting, settings.bbsDirectory, problem) ||
      !ReadDirectory(environment, kDoorDirectorySetting, settings.doorDirectory, problem)) {
    return std::nullopt;
  }
  return settings;
}

}  // namespace kestride
