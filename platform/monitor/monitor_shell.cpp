// F5 from an attached monitor: the sysop's shell on a pseudo-terminal the monitor makes and
// relays. The door runs the shell as its own session's leader on that terminal; it never sees
// the monitor's own terminal.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "platform/dos/child_process.h"
#include "platform/dos/command_waits.h"
#include "platform/environment.h"
#include "platform/monitor/sysop_monitor.h"
#include "platform/waiter.h"

namespace platform {

namespace {

constexpr std::string_view kBadCommandMessage = "Bad command or file name\r\n";
// How long the monitor may take to answer with a terminal.
constexpr int64_t kAnswerTimeoutMs = 10000;
// How often the wait for the answer looks at the stop check.
constexpr int64_t kStopLookMs = 250;
constexpr size_t kMaxTermLength = 64;

// A terminal type the shell may be given: a plain name, as terminfo names its entries.
bool IsTerminalName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxTermLength &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == '+';
         });
}

// The monitor closed its end of the shell's terminal.
bool HungUp(int terminalFd) {
  pollfd watch{terminalFd, 0, 0};
  return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

void SysopMonitor::TakeShellAnswer(MonitorConnection& connection, const ReceivedMessage& message) {
  // An answer that came after the door stopped waiting for it, or from another monitor, is
  // dropped with its descriptor.
  UniqueFd descriptor = connection.TakeDescriptor();
  if (!shell_ || shell_->holder != &connection || shell_->answered) return;
  shell_->answered = true;
  if (message.type == MonitorMessage::kShellTerminal) {
    shell_->terminal = std::move(descriptor);
    shell_->term = message.payload;
  }
}

int SysopMonitor::RunShell(const Environment& environment, const CommandWaits& waits) {
  MonitorConnection* holder = KeyboardHolder();
  if (holder == nullptr) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  console_.Paint();
  shell_ = ShellExchange{};
  shell_->holder = holder;
  holder->Send(MonitorMessage::kShellStart);
  if (!holder->Flush()) {
    Close(*holder, {});
  } else {
    UpdateInterest(*holder);
  }

  // The monitor answers with a terminal of the shell's own, or says no; the wait serves the
  // socket meanwhile, and keys typed are not the shell's.
  const int64_t deadline = clock_.MonotonicMs() + kAnswerTimeoutMs;
  while (shell_->holder != nullptr && !shell_->answered && !waits.Stopped() &&
         clock_.MonotonicMs() < deadline) {
    waits.waiter.WaitUntil(std::min(deadline, clock_.MonotonicMs() + kStopLookMs), {});
  }
  const UniqueFd terminal = std::move(shell_->terminal);
  auto finish = [&] {
    if (MonitorConnection* still = shell_->holder) {
      still->Send(MonitorMessage::kShellEnd);
      still->ForgetShownScreen();
      if (still->Flush()) {
        UpdateInterest(*still);
      } else {
        Close(*still, {});
      }
    }
    shell_.reset();
    screenChanged_ = true;
  };
  if (!terminal.IsOpen() || isatty(terminal.Get()) != 1) {
    finish();
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }

  std::string shell = environment.GetOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  ChildSetup setup{.ownTerminal = true, .environment = {}};
  if (IsTerminalName(shell_->term)) setup.environment.push_back("TERM=" + shell_->term);
  const int fd = terminal.Get();
  ChildProcess child(shell, {shell}, ChildStreams{fd, fd, fd}, {}, setup);
  const int startError = child.StartError();
  // The shell ends as the local one does (the caller gone), and when the monitor or its
  // terminal goes (the terminal's hang-up has told the shell already).
  const CommandWaits shellWaits{waits.clock, waits.waiter, waits.keyboard, waits.hangups, [&] {
                                  return waits.Stopped() || shell_->holder == nullptr || HungUp(fd);
                                }};
  const int status = child.Wait(shellWaits);
  finish();
  if (startError != 0) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  return status;
}

}  // namespace platform
