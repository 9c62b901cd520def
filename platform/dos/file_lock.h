#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Clock;
class MessageLog;
class Waiter;

// How long a node waits for another node's lock on a shared file before it gives up, as
// DOS gave up on a sharing violation.
inline constexpr int64_t kLockWaitMs = 10'000;
// The longest pause between two tries of a lock another holder has.
inline constexpr int64_t kLongestLockPauseMs = 5;

// What a lock wait works with: it sleeps in `waiter` (so the console keeps painting and a
// hang-up signal wakes it at once), measures the bound on `clock`, and gives one-line messages
// for the sysop's screen to `tell` (to `gaveUp`, when set, the one that the bound passed).
// `afterWake`, when set, runs after every wake-up: the session's polling point, which ends the
// call on a hang-up. `log` (LINTEL_LOG) also gets the shared file's troubles, since LINTEL.ERR
// may be on the volume that has them.
struct LockWait {
  const Clock& clock;
  Waiter& waiter;
  std::function<void(const std::string&)> tell;
  std::function<void(const std::string&)> gaveUp = {};
  std::function<void()> afterWake = {};
  MessageLog* log = nullptr;
};

enum class LockKind { Read, Write };

enum class LockOutcome {
  Held,      // the lock is ours
  TimedOut,  // another holder kept it past kLockWaitMs
  Refused,   // the file system takes no locks (ENOLCK, EINVAL on some network mounts)
  Failed,    // another error; Error() holds its errno
};

// A POSIX record lock on a byte range of an open file (`length` 0: to the end of the file,
// however far it grows): an open file description lock where the system has them, a
// process-owned fcntl lock otherwise. Both are honoured by NFSv4 and by SMB mounts with POSIX
// locks across machines. Released by Release() or the destructor (closing the descriptor
// releases it too).
class FileLock {
 public:
  FileLock(int fd, LockKind kind, off_t start = 0, off_t length = 0);
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Tries, and while another holder has it sleeps in the wait and tries again, up to
  // kLockWaitMs on the wait's clock. A close of the file on this machine (a holder letting go)
  // ends the sleep at once; otherwise the pauses between tries grow from 1 ms to
  // kLongestLockPauseMs, so a waiter is never more than that behind a lock that came free.
  LockOutcome Take(const LockWait& wait);
  void Release();
  // The lock stays after this object goes, until the descriptor is closed.
  void KeepUntilClose() { held_ = false; }
  int Error() const { return error_; }

 private:
  int TryOnce(short type);
  // The outcome of a try that did not meet another holder.
  LockOutcome Settle(int error);

  int fd_;
  short type_;
  off_t start_;
  off_t length_;
  bool held_ = false;
  bool openFileDescriptionLocks_ = true;
  int error_ = 0;
};

// Takes `lock` for the shared file `shownName` or reports why not, in the door's terms: past
// the bound the sysop is told which file stayed locked and error 70 (Permission denied) is
// thrown at `location`; a file system that refuses locks gets a one-line warning and the
// caller goes on without the lock; any other failure is thrown as its run-time error.
void TakeOrReport(FileLock& lock, const LockWait& wait, std::string_view shownName,
                  int16_t location);

// The sysop's message when `shownName` stayed locked past the bound.
std::string LockedTooLongMessage(std::string_view shownName);

// For a reader without a session (the command interpreter's COPY): a read lock on the whole of
// `fd`, waited for in `wait` up to kLockWaitMs, with no messages. Returns 0 when it is held
// (until `fd` is closed) or the file system takes no locks; EACCES past the bound; else the
// errno.
int LockWholeFileForReading(int fd, const LockWait& wait);

}  // namespace platform
