#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment;

// How DOS names reach host files. Drive letters map to host directories through
// LINTEL_DRIVE_<letter>; backslashes are separators; each component that exists is matched
// case-insensitively (the exact spelling wins where two entries differ only in case); a
// component that does not exist yet keeps the name as written. A name that starts with "/"
// and holds no backslash is a host path. The current drive is the mapped drive whose root
// holds the current directory; where none does, "\NAME" is taken from the host's root. A
// name that needs the current directory when it cannot be found (removed, its mount gone) is
// "path not found", never a name under "/".
class DosPaths {
 public:
  explicit DosPaths(const Environment& environment);

  struct Resolved {
    std::string hostPath;
    // False when a directory on the way does not exist (DOS's "path not found").
    bool directoryExists = true;
  };

  // Throws RunTimeError{kBadFileName} for an empty name, a name holding NUL or one longer
  // than the host allows, RunTimeError{kPathNotFound} for a drive letter that is not mapped
  // or a name that needs a current directory that cannot be found.
  Resolved Resolve(std::string_view name, int16_t location) const;
  // Resolve(...).hostPath.
  std::string HostPath(std::string_view name, int16_t location) const;
  // How an error names the file: its host path, or `name` as given when it does not resolve.
  std::string ShownName(std::string_view name) const;

  // The host root of a drive letter, when mapped (or when it is the host's own root, "/").
  std::optional<std::string> DriveRoot(char driveLetter) const;
  // The letter of the current drive, when the current directory lies in a mapped drive.
  std::optional<char> CurrentDrive() const;
  // The current directory as DOS shows it ("C:\WC30"), or the host path when unmapped; empty
  // when it cannot be found.
  std::string CurrentDirectoryText() const;

  // CD: changes the current directory. False when it does not exist ("Invalid directory").
  bool ChangeDirectory(std::string_view name) const;

 private:
  std::optional<char> DriveHolding(const std::string& hostDirectory) const;

  std::string drives_[26];
};

}  // namespace platform
