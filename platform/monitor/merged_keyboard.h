#pragma once

#include <string>

#include "platform/console/keyboard.h"
#include "platform/monitor/sysop_monitor.h"

namespace platform {

// The node's local keyboard: the local terminal's keys and those of the monitor that has the
// keyboard, each as if typed at the console. The wait sleeps on the local terminal here; the
// monitor's socket is always watched by the wait, so its keys wake it too.
class MergedKeyboard final : public Keyboard {
 public:
  MergedKeyboard(Keyboard& local, SysopMonitor& monitor) : local_(local), monitor_(monitor) {}

  std::string ReadKey() override {
    std::string key = local_.ReadKey();
    if (!key.empty()) {
      monitor_.NoteKeySource(true);
      return key;
    }
    key = monitor_.TakeKey();
    if (!key.empty()) monitor_.NoteKeySource(false);
    return key;
  }
  int PollDescriptor() const override { return local_.PollDescriptor(); }
  // A monitor that listens may attach and type.
  bool CanHaveKeys() const override {
    return local_.CanHaveKeys() || monitor_.HasKey() || monitor_.PollDescriptor() >= 0;
  }
  bool HasPendingInput() const override { return local_.HasPendingInput() || monitor_.HasKey(); }
  void OnReadable() override { local_.OnReadable(); }
  void OnHangup() override { local_.OnHangup(); }
  std::optional<int64_t> NextArrivalMs() const override { return local_.NextArrivalMs(); }

 private:
  Keyboard& local_;
  SysopMonitor& monitor_;
};

}  // namespace platform
