#pragma once

#include <string_view>

#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_mode.h"

namespace monitor {

// The sysop's terminal while the monitor has it (the overview, an attached node): raw, on the
// second screen, its keys read; as the sysop had it again when the object goes.
class SysopTerminal {
 public:
  explicit SysopTerminal(int fd);
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  int fd() const { return fd_; }
  platform::TerminalKeyboard& keys() { return keys_; }
  bool lent() const { return lent_; }
  // To the shell's relay: the normal screen, still raw (the shell's own terminal cooks the
  // keys), keys not decoded.
  void Lend();
  void TakeBack();

 private:
  int fd_;
  platform::TerminalMode mode_;
  platform::TerminalKeyboard keys_;
  bool lent_ = false;
};

}  // namespace monitor
