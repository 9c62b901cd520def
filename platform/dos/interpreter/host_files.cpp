/*
 * Wraps the host's file calls so that failures come back as errno values or empty results.
 * CopyFileBytes ties the pieces together: it opens and locks the source, opens the destination,
 * pumps the bytes through ReadAll into WriteAll, and then sets the time. Its result tells the
 * caller which side failed and whether the destination was touched.
 */
#include "platform/dos/interpreter/host_files.h"

#include <fcntl.h>

#include "platform/dos/file_lock.h"
#include "platform/dos/regular_file.h"

namespace platform::interpreter {

std::optional<struct stat> StatOf(const std::string& hostPath) {
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool IsDirectory(const std::string& hostPath) {
  auto info = StatOf(hostPath);
  return info && S_ISDIR(info->st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
  auto info = StatOf(hostPath);
  return info && S_ISREG(info->st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  auto first = StatOf(a);
  auto second = StatOf(b);
  // Device and inode together identify a file, so links and different spellings of one path
  // compare equal. A path that can't be examined, such as a target not yet created, equals
  // nothing.
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

std::string JoinHost(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked, so the loop goes on with the remainder.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

std::pair<UniqueFd, int> OpenRegularForReading(const std::string& hostPath) {
  UniqueFd fd = OpenRegularFile(hostPath, O_RDONLY);
  // A directory is reported as missing, so the user reads "File not found" and not "Access
  // denied".
  if (!fd.IsOpen()) return {UniqueFd(), errno == EISDIR ? ENOENT : errno};
  return {std::move(fd), 0};
}

CopyResult CopyFileBytes(const std::string& from, const std::string& to, bool append,
                         const LockWait& wait) {
  auto [source, openError] = OpenRegularForReading(from);
  if (!source.IsOpen()) return {openError, true, false};
  // A node may be appending to it: the copy holds only whole records.
  if (int error = LockWholeFileForReading(source.Get(), wait); error != 0)
    return {error, true, false};
  struct stat sourceInfo {};
  fstat(source.Get(), &sourceInfo);
  // Opened only once the source is open and locked: O_TRUNC empties an existing target at once,
  // and a failing source must not cost the user that file.
  UniqueFd destination(
      OpenOrCreate(to, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666));
  if (destination.Get() < 0) return {errno, false, false};
  int writeError = 0;
  int readError = ReadAll(source.Get(), [&](std::string_view piece) {
    writeError = WriteAll(destination.Get(), piece);
    return writeError == 0;
  });
  // When a write fails the sink stops the reading and ReadAll returns 0, so writeError has to be
  // looked at first.
  if (int error = writeError != 0 ? writeError : readError; error != 0) return {error, false, true};
  if (!append) {
    // Set after the last write, which would otherwise renew the time, and before Close, while the
    // descriptor is valid. UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, sourceInfo.st_mtim};
    futimens(destination.Get(), times);
  }
  // Some file systems report a failed write only on close, so an error here makes the copy a
  // failed one.
  if (int error = destination.Close(); error != 0) return {error, false, true};
  return {0, false, true};
}

}  // namespace platform::interpreter
