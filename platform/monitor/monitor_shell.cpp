// F5 from an attached monitor: the sysop's shell on a pseudo-terminal the monitor makes and
// relays. The door runs the shell as its own session's leader on that terminal; it never sees
// the monitor's own terminal.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/dos/child_process.h"
#include "platform/environment.h"
#include "platform/monitor/sysop_monitor.h"

namespace platform {

namespace {

constexpr std::string_view kBadCommandMessage = "Bad command or file name\r\n";
// How long the monitor may take to answer with a terminal.
constexpr int64_t kAnswerTimeoutMs = 10000;
// How often the wait for the answer looks at the hang-up signals.
constexpr int kStopLookMs = 100;
constexpr size_t kMaxTermLength = 64;

// The shell's descriptor, closed on every way out.
class ShellTerminal {
 public:
  explicit ShellTerminal(int fd) : fd_(fd) {}
  ~ShellTerminal() {
    if (fd_ >= 0) close(fd_);
  }
  ShellTerminal(const ShellTerminal&) = delete;
  ShellTerminal& operator=(const ShellTerminal&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A terminal type the shell may be given: a plain name, as terminfo names its entries.
bool IsTerminalName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxTermLength &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.' || c == '+';
         });
}

}  // namespace

bool SysopMonitor::Stopped() const {
  return stop_ && stop_();
}

bool SysopMonitor::ReadDuringShell(MonitorConnection& holder,
                                   std::vector<ReceivedMessage>& messages) {
  std::string error;
  return holder.Read(messages, error) == MonitorConnection::ReadResult::kOpen;
}

int SysopMonitor::RunShell(const Environment& environment) {
  MonitorConnection* holder = KeyboardHolder();
  if (holder == nullptr) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  console_.Paint();
  holder->Send(MonitorMessage::kShellStart);

  // The monitor answers with a terminal of the shell's own, or says no; keys typed meanwhile
  // are not the shell's.
  int terminalFd = -1;
  std::string term;
  bool answered = false;
  bool gone = false;
  const int64_t deadline = clock_.MonotonicMs() + kAnswerTimeoutMs;
  while (!answered && !gone && !Stopped() && clock_.MonotonicMs() < deadline) {
    if (!holder->Flush()) {
      gone = true;
      break;
    }
    pollfd watch{holder->Fd(), static_cast<short>(POLLIN | (holder->WantsWrite() ? POLLOUT : 0)),
                 0};
    const int64_t left = deadline - clock_.MonotonicMs();
    const int ready = poll(&watch, 1, static_cast<int>(std::min<int64_t>(left, kStopLookMs)));
    if (ready <= 0 || (watch.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::vector<ReceivedMessage> messages;
    if (!ReadDuringShell(*holder, messages)) gone = true;
    for (const ReceivedMessage& message : messages) {
      if (message.type == MonitorMessage::kShellTerminal && !answered) {
        answered = true;
        terminalFd = holder->TakeDescriptor();
        term = message.payload;
      } else if (message.type == MonitorMessage::kShellRefused) {
        answered = true;
      }
    }
  }
  ShellTerminal terminal(terminalFd);
  auto finish = [&] {
    if (gone) {
      Close(*holder, {});
    } else {
      holder->Send(MonitorMessage::kShellEnd);
      holder->ForgetShownScreen();
      holder->Flush();
    }
    screenChanged_ = true;
  };
  if (terminal.get() < 0 || isatty(terminal.get()) != 1) {
    finish();
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }

  std::string shell = environment.GetOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  ChildSetup setup{.ownTerminal = true, .environment = {}};
  if (IsTerminalName(term)) setup.environment.push_back("TERM=" + term);
  const int fd = terminal.get();
  ChildProcess child(shell, {shell}, ChildStreams{fd, fd, fd}, {}, setup);
  const int startError = child.StartError();
  // The shell ends on a hang-up signal of the door's, or when the monitor or its terminal goes
  // (the terminal's hang-up has told the shell already).
  const int status = child.Wait([&] {
    if (Stopped() || gone) return true;
    pollfd watches[2] = {{holder->Fd(), POLLIN, 0}, {fd, 0, 0}};
    if (poll(watches, 2, 0) <= 0) return false;
    if (watches[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::vector<ReceivedMessage> ignored;
      if (!ReadDuringShell(*holder, ignored)) gone = true;
    }
    return gone || (watches[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  });
  finish();
  if (startError != 0) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  return status;
}

}  // namespace platform
