#include "platform/dos/append_record.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/run_time_error.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// A failed close is a late write error; an interrupted one has closed the file all the same.
int CloseError(UniqueFd& file) {
  const int error = file.Close();
  return error == EINTR ? 0 : error;
}

// On a network mount a full disk may show only when the client sends its cache; the record
// is sent before the lock goes, while it can still be taken back.
bool OnNetworkFileSystem(int fd) {
  constexpr long kCifsMagic = 0xFF534D42;
  constexpr long kSmb2Magic = 0xFE534D42;
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  const long type = static_cast<long>(info.f_type);
  return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kCifsMagic ||
         type == kSmb2Magic;
}

// Writes all of `bytes` at `offset` (or at the end, on an O_APPEND descriptor); returns 0 or
// the errno, and how many bytes went out before it.
int WriteWhole(int fd, std::string_view bytes, off_t offset, bool atEnd, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const char* from = bytes.data() + written;
    const size_t count = bytes.size() - written;
    ssize_t put = atEnd ? write(fd, from, count)
                        : pwrite(fd, from, count, offset + static_cast<off_t>(written));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    written += static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

void AppendRecord(const DosPaths& paths, std::string_view name, std::string_view record,
                  int16_t location, const LockWait& wait, AppendOptions options) {
  DosPaths::Resolved target = paths.Resolve(name, location);
  // Not blocking: a FIFO in the file's place is an error at once, not a hung node.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  if (options.appendFlag) flags |= O_APPEND;
  UniqueFd file(open(target.hostPath.c_str(), flags, 0666));
  if (file.Get() < 0) {
    if (errno == ENOENT && !target.directoryExists) throw RunTimeError{kPathNotFound, location};
    ThrowErrno(errno, location);
  }
  fcntl(file.Get(), F_SETFL, flags & O_APPEND);
  struct stat info {};
  if (fstat(file.Get(), &info) != 0) ThrowErrno(errno, location);
  if (!S_ISREG(info.st_mode)) {
    // A device (a log sent to /dev/null) takes the record as it is: no end, nothing to cut.
    size_t written = 0;
    if (int error = WriteWhole(file.Get(), record, 0, true, written); error != 0) {
      ThrowErrno(error, location);
    }
    if (int error = CloseError(file); error != 0) ThrowErrno(error, location);
    return;
  }

  FileLock lock(file.Get(), LockKind::Write);
  TakeOrReport(lock, wait, name, location);
  // The end as it is now that no other node writes; on a network mount the lock also
  // brings the client's idea of the file up to date.
  if (fstat(file.Get(), &info) != 0) ThrowErrno(errno, location);
  off_t start = info.st_size;
  size_t written = 0;
  int error = WriteWhole(file.Get(), record, start, options.appendFlag, written);
  if (options.appendFlag && written > 0) {
    // O_APPEND wrote at the true end, which without a lock may have moved since fstat.
    const off_t end = lseek(file.Get(), 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) start = end - static_cast<off_t>(written);
  }
  if (error == 0 && OnNetworkFileSystem(file.Get()) && fdatasync(file.Get()) != 0) {
    error = errno;
  }
  if (error != 0) {
    // Taken back only while nothing stands after it (another node's record, when the file
    // system gave no lock).
    struct stat now {};
    if (written > 0 && fstat(file.Get(), &now) == 0 &&
        now.st_size == start + static_cast<off_t>(written)) {
      while (ftruncate(file.Get(), start) != 0 && errno == EINTR) {
      }
    }
    ThrowErrno(error, location);
  }
  lock.Release();
  if (int closeError = CloseError(file); closeError != 0) ThrowErrno(closeError, location);
}

}  // namespace platform
