#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/console/local_console.h"
#include "platform/dos/child_process.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/interpreter/dos_messages.h"
#include "platform/environment.h"

// The sysop's interactive shell on the console's terminal.
namespace platform {

namespace {

// SIGINT and SIGQUIT belong to the sysop's shell while it runs (as system() does), and a
// shell that took the terminal's foreground must not stop us with SIGTTOU when we take it back.
class ShellSignals {
 public:
  ShellSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &ignore, &saved_[i]);
  }
  ~ShellSignals() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  ShellSignals(const ShellSignals&) = delete;
  ShellSignals& operator=(const ShellSignals&) = delete;

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGQUIT, SIGTTOU};
  struct sigaction saved_[kCount] {};
};

// The console handed to the shell and taken back (repainted) on every way out.
class SuspendedConsole {
 public:
  explicit SuspendedConsole(LocalConsole& console) : console_(console) {
    console_.SuspendTerminal();
  }
  ~SuspendedConsole() { console_.ResumeTerminal(); }
  SuspendedConsole(const SuspendedConsole&) = delete;
  SuspendedConsole& operator=(const SuspendedConsole&) = delete;

 private:
  LocalConsole& console_;
};

// The shell reads the terminal as any program does: blocking, whatever the console set.
class BlockingDescriptor {
 public:
  explicit BlockingDescriptor(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_, F_SETFL, flags_ & ~O_NONBLOCK);
  }
  ~BlockingDescriptor() {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_, F_SETFL, flags_);
  }
  BlockingDescriptor(const BlockingDescriptor&) = delete;
  BlockingDescriptor& operator=(const BlockingDescriptor&) = delete;

 private:
  int fd_;
  int flags_;
};

// When the terminal is our controlling terminal and the shell left its own process group in
// the foreground, our group takes the foreground back.
void TakeBackForeground(int terminalFd) {
  pid_t foreground = tcgetpgrp(terminalFd);
  if (foreground >= 0 && foreground != getpgrp()) tcsetpgrp(terminalFd, getpgrp());
}

}  // namespace

int CommandInterpreter::RunInteractiveShell(LocalConsole& console) {
  const std::string badCommand = std::string(interpreter::kBadCommandMessage) + "\r\n";
  if (!console.HasTerminal()) {
    output_.WriteOutput(badCommand);
    return -1;
  }
  std::string shell = environment_.GetOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  console.Paint();
  int status = -1;
  int startError = 0;
  {
    SuspendedConsole suspended(console);
    ShellSignals shellSignals;
    const int terminal = console.TerminalDescriptor();
    BlockingDescriptor blocking(terminal);
    // The one shell the system starts: interactive, with no command text at all.
    ChildProcess child(shell, {shell}, ChildStreams{terminal, terminal, terminal});
    startError = child.StartError();
    status = child.Wait(waits_);
    TakeBackForeground(terminal);
  }
  if (startError != 0) {
    output_.WriteOutput(badCommand);
    return -1;
  }
  return status;
}

}  // namespace platform
