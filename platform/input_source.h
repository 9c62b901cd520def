#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// Something a wait can sleep on: the caller's line, the sysop's keyboard, the hang-up signals.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // The descriptor to poll, or -1 when there is none now (closed line, headless console).
  virtual int PollDescriptor() const = 0;
  // True when input is already buffered, so a wait must not sleep.
  virtual bool HasPendingInput() const = 0;
  // The poll() events beyond POLLHUP and POLLERR that mean the far end is gone, for a wait
  // that watches the source for its hang-up only (a socket's peer that closed: POLLRDHUP).
  virtual short HangupEvents() const { return 0; }
  // Called by the wait when the descriptor reports readable data (POLLIN).
  virtual void OnReadable() {}
  // Called by the wait when the descriptor reports a hang-up or an error (POLLHUP, POLLERR).
  virtual void OnHangup() {}
  // The descriptor a send waits on until it takes bytes again, or -1 (a source that only
  // reads), for a wait that watches the source's output (Watch::forOutput).
  virtual int OutputDescriptor() const { return -1; }
  // Called by the wait when that descriptor can take bytes (POLLOUT).
  virtual void OnWritable() {}
  // The monotonic time by which the source wants to be looked at again even without a poll
  // event: the arrival of scripted input in tests, the end of a lone ESC on a terminal, a
  // monitor's time for its hello.
  virtual std::optional<int64_t> NextArrivalMs() const { return std::nullopt; }
  // Called by the wait once the clock has reached the time NextArrivalMs() gave.
  virtual void OnDue() {}
  // For scripted sources in tests: the monotonic time of a hang-up still to come, which wakes
  // a wait that watches the source for its hang-up only.
  virtual std::optional<int64_t> NextHangupMs() const { return std::nullopt; }
};

}  // namespace platform
