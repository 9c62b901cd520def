#include "platform/dos/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace platform {

namespace {

// The first retry comes soon (a holder writes one record and lets go); later ones back off a
// little, never so far that a waiter falls behind the others: a wait of the full bound costs
// about 2,000 wake-ups.
constexpr int64_t kFirstPauseMs = 1;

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

LockOutcome FileLock::Take(const LockWait& wait) {
  if (held_) return LockOutcome::Held;
  const int64_t deadline = wait.clock.MonotonicMs() + kLockWaitMs;
  int64_t pause = kFirstPauseMs;
  for (;;) {
    const int error = TryOnce(type_);
    if (error == 0) {
      held_ = true;
      return LockOutcome::Held;
    }
    error_ = error;
    if (LocksRefused(error)) return LockOutcome::Refused;
    if (!HeldByAnother(error)) return LockOutcome::Failed;
    const int64_t now = wait.clock.MonotonicMs();
    if (now >= deadline) return LockOutcome::TimedOut;
    // Nothing is watched but what the wait always watches (the hang-up signals), which the
    // polling point after it sees.
    wait.waiter.WaitUntil(std::min(now + pause, deadline), {});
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

int LockWholeFileForReading(int fd) {
  SystemClock clock;
  PollWaiter waiter(clock);
  FileLock lock(fd, LockKind::Read);
  switch (lock.Take(LockWait{clock, waiter, {}})) {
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
