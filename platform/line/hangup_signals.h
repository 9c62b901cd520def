#pragma once

#include <signal.h>

#include <cstdint>

#include "platform/input_source.h"
#include "platform/unique_fd.h"

namespace platform {

// How Linux BBS software tells a door that the caller is gone: SIGHUP, then SIGTERM, and
// SIGKILL a few seconds later. While an instance lives, SIGHUP and SIGTERM only raise a flag
// that the serial line reads as carrier loss, and wake a sleeping wait (the read end of a
// pipe the handler writes to is the descriptor to poll). The handler does not restart an
// interrupted call: a blocking call fails with EINTR, and its caller looks at Raised().
// SIGPIPE is ignored meanwhile, so a send to a line that went away fails with EPIPE instead
// of ending the program; so are SIGINT and SIGQUIT, which the caller's terminal sends for
// Ctrl-C and Ctrl-\ while it is not raw (a caller cannot end a door that way). The previous
// dispositions come back when the instance goes. One instance at a time.
class HangupSignals final : public InputSource {
 public:
  // Throws RunTimeError when the wake-up pipe cannot be made.
  HangupSignals();
  ~HangupSignals() override;
  HangupSignals(const HangupSignals&) = delete;
  HangupSignals& operator=(const HangupSignals&) = delete;

  // True when SIGHUP or SIGTERM arrived since the instance was made (false with none).
  static bool Raised();
  // For a child between fork and exec: default dispositions for SIGHUP, SIGTERM, SIGPIPE,
  // SIGINT and SIGQUIT (an ignored signal stays ignored across exec) and those unblocked.
  // Async-signal-safe.
  static void ResetForChild();

  int PollDescriptor() const override { return wakeRead_.Get(); }
  // It only wakes the wait; there is nothing to read.
  bool HasPendingInput() const override { return false; }
  void OnReadable() override;

 private:
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;  // closed first, after the handler has stopped using it
  struct sigaction previousHangup_ {};
  struct sigaction previousTerminate_ {};
  struct sigaction previousPipe_ {};
  struct sigaction previousInterrupt_ {};
  struct sigaction previousQuit_ {};
};

}  // namespace platform
