#pragma once

#include <termios.h>

#include <string_view>

#include "platform/console/terminal_escapes.h"

namespace platform {

// Raw mode of a terminal for as long as the object lives. The mode found at construction comes
// back on destruction, on Restore(), and when the program dies of SIGSEGV, SIGBUS, SIGFPE,
// SIGILL or SIGABRT (then `crashReset` is written too). A descriptor that is not a terminal is
// left alone. The crash guard covers the newest TerminalMode only.
class TerminalMode {
 public:
  explicit TerminalMode(int fd, std::string_view crashReset = kLeaveAlternateScreen);
  ~TerminalMode();
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // Back to the mode found at construction (a child program gets the terminal).
  void Restore();
  // Raw again: bytes as typed, no echo, no signals from keys, output as written.
  void MakeRaw();

 private:
  int fd_;
  bool isTerminal_ = false;
  termios saved_{};
};

}  // namespace platform
