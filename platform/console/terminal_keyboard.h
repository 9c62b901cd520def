#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/keyboard.h"

struct TermKey;

namespace platform {

class Clock;

// The sysop's keys from a UTF-8 terminal, decoded into what a PC keyboard gave DOS: plain keys
// as their CP437 character, extended keys as NUL + scan code. It reads the descriptor itself,
// never blocking, and never touches the terminal's mode (TerminalMode owns that). A lone ESC
// is told from the start of a key sequence by a short wait on `clock`; NextArrivalMs() says
// when it ends.
class TerminalKeyboard final : public Keyboard {
 public:
  // `fd` stays owned by the caller; it and `clock` must outlive the keyboard.
  TerminalKeyboard(int fd, const Clock& clock);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  std::string ReadKey() override;
  int PollDescriptor() const override;
  bool HasPendingInput() const override;
  void OnReadable() override;
  void OnHangup() override;
  std::optional<int64_t> NextArrivalMs() const override;

  // While a child program has the terminal, its keys are not ours.
  void SetPaused(bool paused) { paused_ = paused; }
  // The terminal went away (closed, hung up): no more keys, nothing to poll.
  bool HungUp() const { return hungUp_; }

  // How long a lone ESC waits for the rest of a key sequence.
  static constexpr int kEscapeWaitMs = 50;

 private:
  struct TermKeyFree {
    void operator()(TermKey* termkey) const;
  };

  void ReadAvailable();
  void TakeDecodedKeys();
  void ForceIfDue();

  int fd_;
  const Clock& clock_;
  std::unique_ptr<TermKey, TermKeyFree> termkey_;
  std::deque<std::string> keys_;
  std::optional<int64_t> forceAtMs_;
  bool hungUp_ = false;
  bool paused_ = false;
  // "ESC [ [" came: the Linux console's F1-F5 end in a letter A-E that libtermkey reads apart.
  bool linuxFunctionKey_ = false;
};

}  // namespace platform
