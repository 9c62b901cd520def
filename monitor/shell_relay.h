#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/unique_fd.h"
#include "platform/waiter.h"

namespace monitor {

// The sysop's F5 shell as the monitor runs it: a new pseudo-terminal whose far end goes to the
// door (the shell's terminal), relayed to and from the sysop's terminal, with that terminal's
// size. The sysop's terminal itself never leaves the monitor. Closing the relay hangs the
// shell's terminal up: the shell gets SIGHUP.
class ShellRelay {
 public:
  // A new pseudo-terminal sized as `terminalFd`; nothing (and `error` set) when there is none.
  // A write to the sysop's terminal that has to wait waits on `clock`, which outlives it.
  static std::unique_ptr<ShellRelay> Open(int terminalFd, const platform::Clock& clock,
                                          std::string& error);
  ShellRelay(const ShellRelay&) = delete;
  ShellRelay& operator=(const ShellRelay&) = delete;

  // The shell's end, for the door; the relay closes its copy once it is sent.
  int ShellEnd() const { return slaveFd_.Get(); }
  void CloseShellEnd() { slaveFd_.Reset(); }
  int RelayFd() const { return masterFd_.Get(); }
  // Nothing holds the shell's end any more: there is no more to relay.
  bool Ended() const { return ended_; }
  // Whether typing waits for the shell's terminal to take it.
  bool WantsWrite() const { return !typed_.empty(); }

  // The sysop's terminal changed size (SIGWINCH): so does the shell's.
  void FollowSize();
  // What the shell wrote, onto the sysop's terminal. False once the shell's side is closed.
  bool CopyOutput();
  // What the sysop typed, toward the shell. False when the sysop's terminal went away.
  bool CopyInput();
  // Typing that waited, as far as the shell's terminal takes it now.
  void FlushTyped();

 private:
  ShellRelay(int terminalFd, const platform::Clock& clock, platform::UniqueFd masterFd,
             platform::UniqueFd slaveFd)
      : terminalFd_(terminalFd),
        clock_(clock),
        outputWait_(clock),
        masterFd_(std::move(masterFd)),
        slaveFd_(std::move(slaveFd)) {}

  int terminalFd_;
  const platform::Clock& clock_;
  platform::PollWaiter outputWait_;  // the sysop's terminal's output alone
  platform::UniqueFd masterFd_;      // closing it hangs the shell's terminal up
  platform::UniqueFd slaveFd_;
  std::string typed_;
  bool ended_ = false;
};

}  // namespace monitor
