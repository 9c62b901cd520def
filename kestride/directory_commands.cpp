/*
 * Builds the COPY and CD command lines that take the run into the BBS directory and back, choosing
 * between DOS and host path spelling. The functions only return text; the current drive is asked
 * of DosPaths at the time of the call, so each command should be built just before it is run.
 */
#include "kestride/directory_commands.h"

#include <cctype>

#include "platform/dos/dos_path.h"

namespace kestride {

namespace {

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// A name that starts with "/" and holds no backslash is a host path.
bool IsHostPath(std::string_view name) {
  return name.starts_with('/') && name.find('\\') == name.npos;
}

}  // namespace

std::string CopyListCommand(std::string_view bbsDirectory) {
  std::string command = "COPY TALVERN.BAT ";
  command += bbsDirectory;
  if (!bbsDirectory.ends_with('\\') && !bbsDirectory.ends_with('/') &&
      !bbsDirectory.ends_with(':')) {
    // "/srv/bbs" is closed with "/", "C:\WC30" with a backslash.
    command += IsHostPath(bbsDirectory) ? '/' : '\\';
  }
  return command;
}

std::string ChangeDirectoryCommand(std::string_view directory, const platform::DosPaths& paths) {
  // A bare "C:" is left whole, since dropping its drive would leave no directory to name.
  if (HasDriveLetter(directory) && directory.size() > 2) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(directory[0])));
    if (paths.CurrentDrive() == letter) directory.remove_prefix(2);
  }
  if (directory.starts_with('\\')) return "CD" + std::string(directory);
  return "CD " + std::string(directory);
}

std::string ReturnCommand(std::string_view doorDirectory, std::optional<char> startDrive,
                          const platform::DosPaths& paths) {
  const bool onTheCurrentDrive = doorDirectory.starts_with('\\') && !IsHostPath(doorDirectory);
  // Without a known start drive, or when still on it, the plain form below is enough.
  if (onTheCurrentDrive && startDrive.has_value() && paths.CurrentDrive() != startDrive) {
    return "CD " + std::string(1, *startDrive) + ":" + std::string(doorDirectory);
  }
  return ChangeDirectoryCommand(doorDirectory, paths);
}

}  // namespace kestride
