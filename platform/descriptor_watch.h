#pragma once

#include <utility>

#include "platform/input_source.h"

namespace platform {

// A descriptor the platform's wait sleeps on (a child's pipe, a process's pidfd): it notes
// that poll() found it readable or hung up.
class DescriptorWatch final : public InputSource {
 public:
  explicit DescriptorWatch(int fd) : fd_(fd) {}
  int PollDescriptor() const override { return fd_; }
  bool HasPendingInput() const override { return false; }
  void OnReadable() override { ready_ = true; }
  void OnHangup() override { ready_ = true; }
  // Whether it became ready since the last look.
  bool TakeReady() { return std::exchange(ready_, false); }

 private:
  int fd_;
  bool ready_ = false;
};

}  // namespace platform
