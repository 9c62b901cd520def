// The drop file's write-back: a new file renamed over the old one where a rename can replace
// it, else the old file rewritten in place.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/regular_file.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

// New files are "<name>.lintel-<pid>.XXXXXX": the pid tells a later call whether the writer
// is gone, so what a killed write-back left can be removed.
constexpr std::string_view kNewFileTag = ".lintel-";
constexpr size_t kRandomPart = 6;  // mkostemp's XXXXXX
constexpr int kMostLinksFollowed = 40;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file a chain of symbolic links ends at (a dangling link's target too, which is then
// created): the BBS's file is the one written, never the link replaced.
std::string FollowLinks(std::string path, int16_t location) {
  for (int hop = 0; hop < kMostLinksFollowed; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string target(static_cast<size_t>(info.st_size) + 256, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) ThrowErrno(errno, location);
    target.resize(static_cast<size_t>(length));
    if (target.empty()) throw RunTimeError{kBadFileName, location};
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  ThrowErrno(ELOOP, location);
}

void WriteAllAt(int fd, std::string_view bytes, int16_t location) {
  off_t offset = 0;
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, location);
    }
    if (written == 0) throw RunTimeError{kDiskFull, location};
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
}

bool IsStaleNewFile(std::string_view entry, std::string_view prefix) {
  if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return false;
  entry.remove_prefix(prefix.size());
  const size_t dot = entry.find('.');
  if (dot == std::string_view::npos || dot == 0 || entry.size() - dot - 1 != kRandomPart) {
    return false;
  }
  long pid = 0;
  const auto [end, error] = std::from_chars(entry.data(), entry.data() + dot, pid);
  if (error != std::errc{} || end != entry.data() + dot || pid <= 0) return false;
  for (char c : entry.substr(dot + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  // This process has none of its own yet; any other writer still running keeps its file.
  if (pid == getpid()) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes new files of this naming that a write-back killed before its rename left beside
// `path`.
void RemoveStaleNewFiles(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const std::string prefix = NameOf(path) + std::string(kNewFileTag);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsStaleNewFile(entry->d_name, prefix)) unlinkat(dirfd(dir.get()), entry->d_name, 0);
  }
}

void SyncDirectory(const std::string& directory) {
  const UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) fsync(fd.Get());
}

mode_t DefaultPermissions() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes `contents` in a new file beside `path` and renames it over `path`. False (nothing
// changed) when a rename cannot replace the old file as it was: no new file may be made in the
// directory, the new file cannot get the old owner and group, or the old file is a mount point.
bool ReplaceByRename(const std::string& path, const struct stat* old, std::string_view contents,
                     int16_t location) {
  std::string temporary = path + std::string(kNewFileTag) + std::to_string(getpid()) + "." +
                          std::string(kRandomPart, 'X');
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.IsOpen()) {
    if (old != nullptr && (errno == EACCES || errno == EPERM)) return false;
    ThrowErrno(errno, location);
  }
  try {
    WriteAllAt(fd.Get(), contents, location);
    if (old != nullptr) {
      struct stat made {};
      if (fstat(fd.Get(), &made) != 0) ThrowErrno(errno, location);
      if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
          fchown(fd.Get(), old->st_uid, old->st_gid) != 0) {
        fd.Reset();
        unlink(temporary.c_str());
        return false;
      }
    }
    const mode_t permissions = old != nullptr ? old->st_mode & 07777 : DefaultPermissions();
    if (fchmod(fd.Get(), permissions) != 0 || fsync(fd.Get()) != 0) ThrowErrno(errno, location);
    if (int error = fd.Close(); error != 0) ThrowErrno(error, location);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
      const int error = errno;
      const bool cannotReplace =
          error == EBUSY || error == EXDEV || error == EACCES || error == EPERM;
      if (old != nullptr && cannotReplace) {
        unlink(temporary.c_str());
        return false;
      }
      ThrowErrno(error, location);
    }
  } catch (...) {
    fd.Reset();
    unlink(temporary.c_str());
    throw;
  }
  SyncDirectory(DirectoryOf(path));
  return true;
}

// Writes `contents` over the old file from its start, cuts it to their length and flushes
// it: the file keeps its inode, links, owner and mode, but a crash midway leaves it torn.
void RewriteInPlace(const std::string& path, std::string_view contents, int16_t location) {
  const UniqueFd file = OpenRegularFile(path, O_WRONLY);
  if (!file.IsOpen()) {
    if (errno == EISDIR) throw RunTimeError{kPathFileAccessError, location};
    ThrowErrno(errno, location);
  }
  const int fd = file.Get();
  // Room for the whole new contents first, so a full disk leaves the old file untouched.
  const auto length = static_cast<off_t>(contents.size());
  if (length > 0 && fallocate(fd, 0, 0, length) != 0 && errno != EOPNOTSUPP && errno != ENOSYS &&
      errno != EINVAL) {
    ThrowErrno(errno, location);
  }
  WriteAllAt(fd, contents, location);
  if (ftruncate(fd, length) != 0 || fsync(fd) != 0) ThrowErrno(errno, location);
}

}  // namespace

static void ReplaceWhole(const DosPaths& paths, std::string_view name, std::string_view contents,
                         int16_t location) {
  DosPaths::Resolved target = paths.Resolve(name, location);
  if (!target.directoryExists) throw RunTimeError{kPathNotFound, location};
  const std::string path = FollowLinks(target.hostPath, location);
  if (!IsDirectory(DirectoryOf(path))) throw RunTimeError{kPathNotFound, location};
  struct stat old {};
  const bool exists = stat(path.c_str(), &old) == 0;
  if (exists) {
    // Only a regular file is replaced: never a directory, device or FIFO the name leads to.
    if (!S_ISREG(old.st_mode)) throw RunTimeError{kPathFileAccessError, location};
    // A file the door may not change stays unchanged, as DOS refused a read-only file.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) ThrowErrno(errno, location);
  }
  RemoveStaleNewFiles(path);
  // A rename would part the other links from the new contents; a directory the door may not
  // write takes no new file.
  const bool inPlace = exists && (old.st_nlink > 1 || faccessat(AT_FDCWD, DirectoryOf(path).c_str(),
                                                                W_OK | X_OK, AT_EACCESS) != 0);
  if (!inPlace && ReplaceByRename(path, exists ? &old : nullptr, contents, location)) return;
  RewriteInPlace(path, contents, location);
}

void ReplaceFileAtomically(const DosPaths& paths, std::string_view name, std::string_view contents,
                           int16_t location) {
  try {
    ReplaceWhole(paths, name, contents, location);
  } catch (RunTimeError& error) {
    NameFile(error, paths.ShownName(name));
    throw;
  }
}

}  // namespace platform
