#pragma once

#include <optional>
#include <string>

namespace platform {
class Environment;
}

namespace kestride {

// Where the companion works, as DOS names resolved through the drive map (or host paths).
struct Settings {
  // KESTRIDE_BBS_DIR: where the event list is copied to and run.
  std::string bbsDirectory = "C:\\WC30";
  // KESTRIDE_DOOR_DIR: where the companion goes back to and writes its end record.
  std::string doorDirectory = "\\TLVRN";
};

inline constexpr const char* kBbsDirectorySetting = "KESTRIDE_BBS_DIR";
inline constexpr const char* kDoorDirectorySetting = "KESTRIDE_DOOR_DIR";

// The settings, an unset or empty one taking its default. A value the command line of COPY
// or CD would split or cut (a blank, a tab or another control character) cannot name the
// directory: then nothing is returned and `problem` says which setting and why.
std::optional<Settings> ReadSettings(const platform::Environment& environment,
                                     std::string& problem);

}  // namespace kestride
