#include "platform/dos/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_close_watch.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace platform {

namespace {

// Where no close wakes the wait (a holder on another machine, or one that keeps the file
// open), the first retry comes soon (a holder writes one record and lets go); later ones back
// off a little, never so far that a waiter falls behind the others: a wait of the full bound
// costs about 2,000 wake-ups.
constexpr int64_t kFirstPauseMs = 1;

// The wait's watch on the file's closes while a lock waits for it.
class ClosesWatched {
 public:
  ClosesWatched(FileCloseWatch* closes, int fd)
      : closes_(closes), handle_(closes != nullptr ? closes->Add(fd) : -1) {}
  ~ClosesWatched() {
    if (closes_ == nullptr) return;
    closes_->Remove(handle_);
    closes_->Forget();
  }
  ClosesWatched(const ClosesWatched&) = delete;
  ClosesWatched& operator=(const ClosesWatched&) = delete;
  InputSource* Source() const { return handle_ >= 0 ? closes_ : nullptr; }
  void Forget() {
    if (handle_ >= 0) closes_->Forget();
  }

 private:
  FileCloseWatch* closes_;
  int handle_;
};

bool HeldByAnother(int error) {
  return error == EAGAIN || error == EACCES;
}

bool LocksRefused(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

}  // namespace

FileLock::FileLock(int fd, LockKind kind, off_t start, off_t length)
    : fd_(fd),
      type_(static_cast<short>(kind == LockKind::Read ? F_RDLCK : F_WRLCK)),
      start_(start),
      length_(length) {}

int FileLock::TryOnce(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start_;
  range.l_len = length_;
  for (;;) {
#ifdef F_OFD_SETLK
    if (openFileDescriptionLocks_) {
      if (fcntl(fd_, F_OFD_SETLK, &range) == 0) return 0;
      if (errno == EINTR) continue;
      // A kernel without them says EINVAL; the process-owned locks are the fallback.
      if (errno != EINVAL) return errno;
      openFileDescriptionLocks_ = false;
      range.l_pid = 0;
    }
#endif
    if (fcntl(fd_, F_SETLK, &range) == 0) return 0;
    if (errno == EINTR) continue;
    return errno;
  }
}

LockOutcome FileLock::Settle(int error) {
  error_ = error;
  if (error == 0) {
    held_ = true;
    return LockOutcome::Held;
  }
  return LocksRefused(error) ? LockOutcome::Refused : LockOutcome::Failed;
}

LockOutcome FileLock::Take(const LockWait& wait) {
  if (held_) return LockOutcome::Held;
  int error = TryOnce(type_);
  if (!HeldByAnother(error)) return Settle(error);
  // Watched from here on and tried again before the first sleep: the watch does not see a
  // release that came before it.
  ClosesWatched released(wait.waiter.FileCloses(), fd_);
  const int64_t deadline = wait.clock.MonotonicMs() + kLockWaitMs;
  int64_t pause = kFirstPauseMs;
  for (;;) {
    error = TryOnce(type_);
    if (!HeldByAnother(error)) return Settle(error);
    error_ = error;
    const int64_t now = wait.clock.MonotonicMs();
    if (now >= deadline) return LockOutcome::TimedOut;
    // Besides the close, the wait always watches the hang-up signals, which the polling point
    // after it sees.
    wait.waiter.WaitUntil(std::min(now + pause, deadline), {Watch{released.Source(), true}});
    released.Forget();
    if (wait.afterWake) wait.afterWake();
    pause = std::min(pause * 2, kLongestLockPauseMs);
  }
}

void FileLock::Release() {
  if (!held_) return;
  held_ = false;
  TryOnce(F_UNLCK);
}

std::string LockedTooLongMessage(std::string_view shownName) {
  return std::string(shownName) + " is locked by another node or program; gave up after " +
         std::to_string(kLockWaitMs / 1000) + " seconds";
}

void TakeOrReport(FileLock& lock, const LockWait& wait, std::string_view shownName,
                  int16_t location) {
  switch (lock.Take(wait)) {
    case LockOutcome::Held:
      return;
    case LockOutcome::Refused: {
      const std::string warning = "Warning: " + std::string(shownName) +
                                  " is on a file system that refuses locks; written without one";
      LogMessage(wait.log, LogLevel::kNotice, warning);
      if (wait.tell) wait.tell(warning);
      return;
    }
    case LockOutcome::TimedOut:
      LogMessage(wait.log, LogLevel::kError, LockedTooLongMessage(shownName));
      if (wait.gaveUp) {
        wait.gaveUp(LockedTooLongMessage(shownName));
      } else if (wait.tell) {
        wait.tell(LockedTooLongMessage(shownName));
      }
      throw RunTimeError{kPermissionDenied, location, std::string(shownName)};
    case LockOutcome::Failed:
      break;
  }
  LogMessage(wait.log, LogLevel::kError,
             std::string(shownName) + ": cannot be locked (" + std::strerror(lock.Error()) + ")");
  ThrowErrno(lock.Error(), location, shownName);
}

int LockWholeFileForReading(int fd, const LockWait& wait) {
  FileLock lock(fd, LockKind::Read);
  switch (lock.Take(wait)) {
    case LockOutcome::Held:
      // The reader closes the descriptor when it is done.
      lock.KeepUntilClose();
      return 0;
    case LockOutcome::Refused:
      return 0;
    case LockOutcome::TimedOut:
      return EACCES;
    case LockOutcome::Failed:
      break;
  }
  return lock.Error();
}

}  // namespace platform
