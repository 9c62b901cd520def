/*
 * Translates DOS names into host paths, using drive roots read once from the environment and the
 * process's own current directory. Resolve does the main work: it picks a starting directory from
 * the form of the name, then walks the components, matching each against the directory's entries
 * without regard to case. The other name methods build on it, and ChangeDirectory moves the
 * process itself, which changes how later relative names resolve. DriveHolding goes the other way,
 * from a host path to a drive letter.
 */
#include "platform/dos/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <vector>

#include "platform/environment.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

// The casts matter: toupper is undefined for negative char values, which bytes above 127 can be.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a symbolic link whose target is missing still counts as an entry, whereas
// IsDirectory follows links.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The entry of `directory` that is `name` whatever its case; the exact spelling wins.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name) {
  // Besides settling the exact spelling, this finds an entry in a directory that may be searched
  // but not listed.
  if (Exists(Join(directory, name))) return std::string(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view entryName = entry->d_name;
    // Copied into a string because the dirent's storage may be reused by the next readdir. Of
    // "Readme" and "README", the second wins, as 'E' sorts before 'e'.
    if (SameIgnoringCase(entryName, name)) {
      // Several spellings: take the first in byte order so the choice is stable.
      if (!found || entryName < *found) found = std::string(entryName);
    }
  }
  return found;
}

// None when the current directory cannot be found: removed, or its mount gone. Names that
// need it then fail as DOS did for a lost directory, rather than landing somewhere else.
std::optional<std::string> CurrentDirectory() {
  char buffer[PATH_MAX];
  // Linux can report a directory outside the process's root as text starting with "(unreachable)",
  // which is no absolute path.
  if (getcwd(buffer, sizeof buffer) == nullptr || buffer[0] != '/') return std::nullopt;
  return std::string(buffer);
}

// The character after the root must be a slash, so "/srv/c2" does not lie under "/srv/c" although
// the text matches.
bool LiesUnder(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// Empty components are dropped, so doubled and trailing separators have no effect.
std::vector<std::string> SplitComponents(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

constexpr size_t kNameMax = 255;

}  // namespace

DosPaths::DosPaths(const Environment& environment) {
  for (int i = 0; i < 26; ++i) {
    std::string name = "LINTEL_DRIVE_";
    name += static_cast<char>('A' + i);
    // An unset variable leaves the root empty, which everywhere below means that the drive does
    // not exist.
    std::string root = environment.GetOrEmpty(name);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    drives_[i] = root;
  }
}

std::optional<std::string> DosPaths::DriveRoot(char driveLetter) const {
  int index = std::toupper(static_cast<unsigned char>(driveLetter)) - 'A';
  if (index < 0 || index >= 26 || drives_[index].empty()) return std::nullopt;
  return drives_[index];
}

std::optional<char> DosPaths::CurrentDrive() const {
  const std::optional<std::string> cwd = CurrentDirectory();
  if (!cwd) return std::nullopt;
  return DriveHolding(*cwd);
}

// Roots may lie inside one another, so the longest match wins: with C at /srv and D at /srv/d, the
// path /srv/d/x is on D. If two drives share a root, the earlier letter is kept.
std::optional<char> DosPaths::DriveHolding(const std::string& cwd) const {
  std::optional<char> best;
  size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = drives_[i];
    if (root.empty() || !LiesUnder(cwd, root)) continue;
    if (!best || root.size() > bestLength) {
      best = static_cast<char>('A' + i);
      bestLength = root.size();
    }
  }
  return best;
}

std::string DosPaths::CurrentDirectoryText() const {
  const std::optional<std::string> found = CurrentDirectory();
  if (!found) return "";
  const std::string& cwd = *found;
  auto drive = DriveHolding(cwd);
  if (!drive) return cwd;
  std::string root = *DriveRoot(*drive);
  // A root of "/" is its own separator, so cutting it off would lose the leading slash that
  // becomes the backslash.
  std::string rest = root == "/" ? cwd : cwd.substr(root.size());
  std::string text(1, *drive);
  text += ':';
  for (char c : rest) text += c == '/' ? '\\' : c;
  // At the drive's root nothing follows the colon, and "C:" alone would not name the root. With C
  // at /srv/c, /srv/c gives "C:\" and /srv/c/PCB gives "C:\PCB".
  if (text.size() == 2) text += '\\';
  return text;
}

DosPaths::Resolved DosPaths::Resolve(std::string_view name, int16_t location) const {
  // A NUL inside the name would cut the path short at the system calls, which would then act on
  // another file.
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    throw RunTimeError{kBadFileName, location};
  }
  std::string base;
  std::string_view rest = name;
  const bool hasBackslash = name.find('\\') != std::string_view::npos;
  // Looked up only for the names that need it.
  auto currentDirectory = [location] {
    std::optional<std::string> cwd = CurrentDirectory();
    if (!cwd) throw RunTimeError{kPathNotFound, location};
    return *cwd;
  };
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    auto root = DriveRoot(drive);
    if (!root) throw RunTimeError{kPathNotFound, location};
    rest = name.substr(2);
    bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (absolute) {
      base = *root;
    } else {
      const std::string cwd = currentDirectory();
      // There is one current directory for the process, not one per drive. "D:X" therefore starts
      // at the current directory when that is on D, and at D's root otherwise.
      base = DriveHolding(cwd) == drive ? cwd : *root;
    }
  } else if (name[0] == '\\') {
    auto drive = DriveHolding(currentDirectory());
    // A leading backslash means the root of the current drive, or the host's root when the current
    // directory lies on no drive.
    base = drive ? *DriveRoot(*drive) : "/";
  } else if (name[0] == '/' && !hasBackslash) {
    base = "/";
  } else {
    base = currentDirectory();
  }

  // ".." never climbs above the root of the drive the name lies on.
  std::string floor = "/";
  for (const std::string& root : drives_) {
    // The longest root holding the starting directory becomes the floor, so with nested drives the
    // inner one sets the limit.
    if (!root.empty() && LiesUnder(base, root) && root.size() > floor.size()) floor = root;
  }

  std::vector<std::string> components = SplitComponents(rest);
  Resolved resolved;
  std::string path = base;
  // Invariant: path is absolute and has no trailing slash unless it is "/" itself. Once
  // directoryExists turns false it stays false, even if a later ".." leaves the missing part.
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    if (component.size() > kNameMax) throw RunTimeError{kBadFileName, location};
    if (component == ".") continue;
    if (component == "..") {
      if (path == floor) continue;
      auto slash = path.find_last_of('/');
      // Works on the text alone, without following symbolic links. "/srv/d" becomes "/srv", and
      // "/srv" becomes "/" because the first slash is kept.
      if (slash != std::string::npos) path.erase(slash == 0 ? 1 : slash);
      continue;
    }
    const bool last = i + 1 == components.size();
    // Below a missing directory there is nothing to match, so the remaining components keep the
    // caller's spelling.
    std::optional<std::string> entry =
        resolved.directoryExists ? FindEntry(path, component) : std::nullopt;
    path = Join(path, entry ? *entry : component);
    // A missing last component does not clear the flag, so a caller can tell a new file in an
    // existing directory from a lost path.
    if (!last && (!entry || !IsDirectory(path))) resolved.directoryExists = false;
  }
  // PATH_MAX counts the terminating NUL, so a path of exactly that length is already too long.
  if (path.size() >= PATH_MAX) throw RunTimeError{kBadFileName, location};
  resolved.hostPath = path;
  return resolved;
}

std::string DosPaths::HostPath(std::string_view name, int16_t location) const {
  return Resolve(name, location).hostPath;
}

std::string DosPaths::ShownName(std::string_view name) const {
  try {
    return Resolve(name, 0).hostPath;
  } catch (const RunTimeError&) {
    return std::string(name);
  }
}

bool DosPaths::ChangeDirectory(std::string_view name) const {
  try {
    Resolved target = Resolve(name, 0);
    // Resolve accepts a missing last component and plain files, so the target itself still needs
    // checking.
    if (!target.directoryExists || !IsDirectory(target.hostPath)) return false;
    return chdir(target.hostPath.c_str()) == 0;
  } catch (const RunTimeError&) {
    return false;
  }
}

}  // namespace platform
