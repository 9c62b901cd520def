#include "platform/dos/append_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/regular_file.h"
#include "platform/dos/shared_volume.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

// A failed close is a late write error; an interrupted one has closed the file all the same.
int CloseError(UniqueFd& file) {
  const int error = file.Close();
  return error == EINTR ? 0 : error;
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

// Sends what was written to the server while the lock is held, so a refusal (a full server
// disk) still finds the record ours to take back: the flush, then a close of a second
// descriptor, which is where NFS and FUSE report a write the server refused. The lock, held by
// the open file description, stays.
int SendToServer(int fd) {
  if (fdatasync(fd) != 0 && errno != EINVAL) return errno;
  UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.Get() < 0) return errno;
  return CloseError(copy);
}

// True when the file open for writing on `fd` ends at `end` with `lineEnd`, or when that
// cannot be read (then the file is left as it is).
bool EndsWithLineEnd(int fd, off_t end, std::string_view lineEnd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd reading(open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (reading.Get() < 0) return true;
  std::string tail;
  const auto size = static_cast<off_t>(lineEnd.size());
  const off_t from = end >= size ? end - size : 0;
  const size_t count = static_cast<size_t>(end - from);
  if (ReadFromServer(reading.Get(), from, count, tail) != 0 || tail.size() != count) return true;
  return tail == lineEnd;
}

// The file's length: the local one is this machine's; elsewhere the server's.
int CurrentLength(int fd, bool local, off_t& length) {
  if (!local) return LengthOnServer(fd, length);
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  length = info.st_size;
  return 0;
}

// A failed append as the log tells it, naming the file: LINTEL.ERR may be on the volume that
// failed.
std::string AppendFailure(std::string_view name, int error, bool takenBack) {
  std::string text = std::string(name) + ": a record could not be written (";
  text += std::strerror(error);
  text += takenBack ? "); nothing of it was kept" : ")";
  return text;
}

}  // namespace

static void AppendWhole(const DosPaths& paths, std::string_view name, std::string_view record,
                        int16_t location, const LockWait& wait, AppendOptions options) {
  DosPaths::Resolved target;
  try {
    target = paths.Resolve(name, location);
  } catch (const RunTimeError& error) {
    if (error.code == kPathNotFound) {
      LogMessage(
          wait.log, LogLevel::kError,
          std::string(name) + ": path not found (its drive or the current directory is gone)");
    }
    throw;
  }
  // Not blocking: a FIFO in the file's place is an error at once, not a hung node.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  if (options.appendFlag) flags |= O_APPEND;
  UniqueFd file(OpenOrCreate(target.hostPath, flags, 0666));
  if (file.Get() < 0) {
    if (errno == ENOENT && !target.directoryExists) {
      LogMessage(wait.log, LogLevel::kError, std::string(name) + ": its directory is not there");
      throw RunTimeError{kPathNotFound, location};
    }
    const int error = errno;
    LogMessage(wait.log, LogLevel::kError,
               std::string(name) + ": cannot be opened (" + std::strerror(error) + ")");
    ThrowErrno(error, location);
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
  const bool local = OnLocalDisk(file.Get());
  // The end as it is now that no other node writes, as the server has it: a client's cached
  // length may lag behind another machine's records.
  off_t start = 0;
  if (int error = CurrentLength(file.Get(), local, start); error != 0) {
    ThrowErrno(error, location);
  }
  // A writer killed half way through its line left a tail: the record starts on a line of its
  // own, and the tail stays as it is (it may be the sysop's own).
  std::string bytes;
  if (start > 0 && !EndsWithLineEnd(file.Get(), start, options.lineEnd)) {
    LogMessage(wait.log, LogLevel::kNotice,
               std::string(name) +
                   " did not end with a line end; the new record starts on a line of its own");
    bytes = options.lineEnd;
  }
  bytes += record;
  size_t written = 0;
  int error = WriteWhole(file.Get(), bytes, start, options.appendFlag, written);
  if (options.appendFlag && written > 0 && local) {
    // O_APPEND wrote at the true end, which without a lock may have moved since fstat.
    const off_t end = lseek(file.Get(), 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) start = end - static_cast<off_t>(written);
  }
  if (error == 0 && !local) error = SendToServer(file.Get());
  if (error != 0) {
    // Taken back (as far as the server took it) only while nothing stands after it (another
    // node's record, when the file system gave no lock).
    off_t now = -1;
    bool takenBack = false;
    if (written > 0 && CurrentLength(file.Get(), local, now) == 0 && now >= start &&
        now <= start + static_cast<off_t>(written)) {
      while (ftruncate(file.Get(), start) != 0 && errno == EINTR) {
      }
      if (!local) fdatasync(file.Get());
      takenBack = true;
    }
    LogMessage(wait.log, LogLevel::kError, AppendFailure(name, error, takenBack || written == 0));
    ThrowErrno(error, location);
  }
  lock.Release();
  if (int closeError = CloseError(file); closeError != 0) {
    LogMessage(wait.log, LogLevel::kError, AppendFailure(name, closeError, false));
    ThrowErrno(closeError, location);
  }
}

void AppendRecord(const DosPaths& paths, std::string_view name, std::string_view record,
                  int16_t location, const LockWait& wait, AppendOptions options) {
  try {
    AppendWhole(paths, name, record, location, wait, options);
  } catch (RunTimeError& error) {
    NameFile(error, paths.ShownName(name));
    throw;
  }
}

}  // namespace platform
