#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console/keyboard.h"

namespace testsupport {

// The sysop's keyboard in unit tests: keys are pressed at scripted times on the test's clock
// and read as DOS INKEY$ gave them ("a", "\r", NUL + scan code for extended keys).
class ScriptedKeyboard final : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(const platform::Clock& clock) : clock_(clock) {}

  // The keys of `keys`, in order, pressed at `atMonotonicMs` (default: now): each byte is one
  // key, except that NUL and the byte after it are one extended key (Extended() builds one).
  // Presses at the same time keep the order they were scripted in.
  void Press(const std::string& keys, int64_t atMonotonicMs);
  void Press(const std::string& keys) { Press(keys, clock_.MonotonicMs()); }
  // The extended key with this PC scan code: Extended(0x44) is F10.
  static std::string Extended(uint8_t scanCode) {
    return std::string{'\0', static_cast<char>(scanCode)};
  }

  std::string ReadKey() override;
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override;
  // The next scripted key still to come.
  std::optional<int64_t> NextArrivalMs() const override;

 private:
  struct KeyPress {
    int64_t atMs;
    std::string key;
  };

  const platform::Clock& clock_;
  std::deque<KeyPress> keys_;  // by time
};

}  // namespace testsupport
