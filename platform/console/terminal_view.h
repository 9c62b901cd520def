#pragma once

#include <optional>
#include <string_view>

#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_mode.h"

namespace platform {

class Clock;

// Writes every byte to a terminal; a terminal that takes nothing for a while counts as gone.
// False when it is gone.
bool WriteToTerminal(int fd, std::string_view bytes);

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
// The terminal's size as it is now; none when it cannot be had.
std::optional<TerminalSize> ReadTerminalSize(int fd);

// The sysop's terminal while a program shows a PC screen on it (the local console, the sysop
// monitor): raw, on the second screen, its keys read. Lent to a child program or a shell's
// relay and taken back; as the sysop had it again when the object goes. The descriptor stays
// its owner's; it and `clock` (the keys' wait for the rest of a sequence) outlive the view.
class TerminalView {
 public:
  TerminalView(int fd, const Clock& clock);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  int fd() const { return fd_; }
  TerminalKeyboard& keys() { return keys_; }
  bool lent() const { return lent_; }
  bool gone() const { return gone_; }
  // Nothing more is written once the terminal is gone (a write failed, or it hung up).
  void MarkGone() { gone_ = true; }
  void Write(std::string_view bytes);
  std::optional<TerminalSize> Size() const { return ReadTerminalSize(fd_); }

  // The normal screen back for good (the owner leaves its last picture there).
  void LeaveAlternateScreen();
  // To a child program: the normal screen, cleared, in the mode the sysop had; keys unread.
  void LendToChild();
  // To a shell's relay: the normal screen as it is, still raw (the shell's own terminal cooks
  // the keys); keys unread.
  void LendToRelay();
  // Raw again, on the second screen, keys read; its picture is for the owner to paint anew.
  void TakeBack();

 private:
  int fd_;
  TerminalMode mode_;
  TerminalKeyboard keys_;
  bool lent_ = false;
  bool gone_ = false;
  bool left_ = false;
};

}  // namespace platform
