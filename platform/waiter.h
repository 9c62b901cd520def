#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/file_close_watch.h"
#include "platform/input_source.h"

namespace platform {

inline constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// One thing a wait watches. With `forInput` false only a hang-up of the source wakes the
// wait, so a caller who types during a pause does not make the pause spin.
struct Watch {
  InputSource* source = nullptr;
  bool forInput = true;
  // The source's output descriptor wakes the wait when it can take bytes or hangs up; with
  // `forInput` false, only that descriptor is watched (a send waiting for its line).
  bool forOutput = false;
};

// The one way the system waits: it sleeps until a watched source has input or hangs up,
// a hang-up signal arrives, or the monotonic clock reaches the deadline or the time a source
// asked to be looked at again (which it is then told of: OnDue). It may return early;
// callers re-check their condition and wait again.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) = 0;
  virtual void WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) = 0;
  // What a wait can watch for another opener's close of a file (a lock holder letting go);
  // none where no real file is closed during a wait (the manual wait of tests).
  virtual FileCloseWatch* FileCloses() { return nullptr; }
};

// The real wait: poll() on the watched descriptors (and the always-watched sources given at
// construction, such as the hang-up signals) with a time-out computed from the clock.
// `beforeSleep` runs before each sleep (the local console paints itself there).
class PollWaiter final : public Waiter {
 public:
  PollWaiter(const Clock& clock, std::vector<InputSource*> alwaysWatched = {},
             std::function<void()> beforeSleep = {});
  void WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) override;
  void WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) override;
  void AddAlwaysWatched(InputSource* source) { alwaysWatched_.push_back(source); }
  // Made at the first lock wait that needs it, kept for the wait's life.
  FileCloseWatch* FileCloses() override;

 private:
  const Clock& clock_;
  std::vector<InputSource*> alwaysWatched_;
  std::function<void()> beforeSleep_;
  std::unique_ptr<FileCloseWatch> fileCloses_;
};

// The wait of unit tests: it never sleeps; it moves the manual clock to the deadline or to
// the arrival of the next scripted input (or other time of its own) of a watched source,
// whichever comes first.
class ManualWaiter final : public Waiter {
 public:
  explicit ManualWaiter(ManualClock& clock) : clock_(clock) {}
  void WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) override;
  void WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) override;
  // How many times a wait found nothing to wait for (no deadline and no scripted input).
  int StalledWaits() const { return stalledWaits_; }

 private:
  ManualClock& clock_;
  int stalledWaits_ = 0;
};

// Waits `seconds` DOS seconds (18 ticks each). When `keyboard` is given, a key that arrives
// ends the wait early (the key stays unread). A hang-up of a `hangupWatch` source wakes it;
// `afterWake` runs after every wake-up (the session's polling point, which may end the call).
// Returns true when it ended early on a key.
bool WaitTicks(const Clock& clock, Waiter& waiter, int seconds, InputSource* keyboard = nullptr,
               const std::vector<InputSource*>& hangupWatch = {},
               const std::function<void()>& afterWake = {});

}  // namespace platform
