#pragma once

#include <signal.h>

#include <vector>

#include "platform/unique_fd.h"

namespace monitor {

// Signals become bytes on a pipe the monitor's loop polls: a resize (SIGWINCH), or the end
// of the monitor (SIGTERM, SIGHUP, SIGINT, SIGQUIT; SIGTSTP is caught so raw mode stays).
// One at a time: the newest pipe gets the signals, the one before gets them back after.
class SignalPipe {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  int ReadFd() const { return read_.Get(); }
  // The signals that came, in order.
  std::vector<int> Take();

 private:
  static void OnSignal(int signalNumber);
  static constexpr int kCount = 6;
  static constexpr int kSignals[kCount] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP};
  static inline volatile int writeFd_ = -1;
  platform::UniqueFd read_;
  platform::UniqueFd write_;
  int previousWriteFd_ = -1;
  struct sigaction saved_[kCount] {};
};

}  // namespace monitor
