// F5 from an attached monitor: the sysop's shell on the monitor's own terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/dos/child_process.h"
#include "platform/environment.h"
#include "platform/monitor/sysop_monitor.h"

namespace platform {

namespace {

constexpr std::string_view kBadCommandMessage = "Bad command or file name\r\n";
// How long the monitor may take to lend its terminal.
constexpr int kLendTimeoutMs = 10000;
// How long a shell whose terminal went away has to end on SIGHUP before it is killed.
constexpr int kHangupGraceMs = 2000;

int64_t NowMs() {
  return SystemClock().MonotonicMs();
}

// The lent terminal, blocking as a shell reads it, closed on every way out.
class LentTerminal {
 public:
  explicit LentTerminal(UniqueFd fd)
      : fd_(std::move(fd)), flags_(fd_.IsOpen() ? fcntl(fd_.Get(), F_GETFL) : -1) {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_.Get(), F_SETFL, flags_ & ~O_NONBLOCK);
  }
  ~LentTerminal() {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) != 0) fcntl(fd_.Get(), F_SETFL, flags_);
  }
  LentTerminal(const LentTerminal&) = delete;
  LentTerminal& operator=(const LentTerminal&) = delete;
  int get() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
  int flags_;
};

// A descriptor that becomes readable when the process ends.
UniqueFd WatchProcess(pid_t pid) {
  return UniqueFd(pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1);
}

}  // namespace

int SysopMonitor::RunShell(const Environment& environment) {
  MonitorConnection* holder = KeyboardHolder();
  if (holder == nullptr) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  console_.Paint();
  holder->Send(MonitorMessage::kShellStart);

  // The monitor answers with its terminal; keys typed meanwhile are not the shell's.
  UniqueFd terminalFd;
  bool gone = false;
  const int64_t lendDeadline = NowMs() + kLendTimeoutMs;
  while (!terminalFd.IsOpen() && !gone && NowMs() < lendDeadline) {
    if (!holder->Flush()) {
      gone = true;
      break;
    }
    pollfd watch{holder->Fd(), static_cast<short>(POLLIN | (holder->WantsWrite() ? POLLOUT : 0)),
                 0};
    const int ready = poll(&watch, 1, static_cast<int>(lendDeadline - NowMs()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::vector<ReceivedMessage> messages;
    std::string error;
    if (holder->Read(messages, error) != MonitorConnection::ReadResult::kOpen) gone = true;
    for (const ReceivedMessage& message : messages) {
      if (message.type == MonitorMessage::kShellTerminal) terminalFd = holder->TakeDescriptor();
    }
  }
  LentTerminal terminal(std::move(terminalFd));
  if (terminal.get() < 0 || isatty(terminal.get()) != 1) {
    if (gone) {
      Close(*holder, {});
    } else {
      holder->Send(MonitorMessage::kShellEnd);
      holder->ForgetShownScreen();
    }
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }

  std::string shell = environment.GetOrEmpty("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  int status = -1;
  int startError = 0;
  {
    const int fd = terminal.get();
    ChildProcess child(shell, {shell}, ChildStreams{fd, fd, fd});
    startError = child.StartError();
    const UniqueFd ended = WatchProcess(child.ProcessId());
    bool terminalGone = false;
    bool abandoned = false;
    while (startError == 0 && ended.Get() >= 0) {
      pollfd watches[3] = {{ended.Get(), POLLIN, 0}, {holder->Fd(), POLLIN, 0}, {fd, 0, 0}};
      const int ready = poll(watches, 3, -1);
      if (ready < 0 && errno == EINTR) continue;  // as at the local shell: nothing else runs
      if (ready < 0 || (watches[0].revents & POLLIN)) break;
      if (watches[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        std::vector<ReceivedMessage> ignored;
        std::string error;
        if (holder->Read(ignored, error) != MonitorConnection::ReadResult::kOpen) gone = true;
      }
      if (watches[2].revents & (POLLHUP | POLLERR | POLLNVAL)) terminalGone = true;
      if (gone || terminalGone) {
        // The sysop's terminal is gone: the shell ends, the call goes on.
        kill(child.ProcessId(), SIGHUP);
        pollfd last{ended.Get(), POLLIN, 0};
        poll(&last, 1, kHangupGraceMs);
        abandoned = true;  // what still runs is killed with the child object
        break;
      }
    }
    if (startError == 0) {
      // Ended (or no process watch could be had: then the wait is the local shell's).
      status = abandoned ? 128 + SIGHUP : child.Wait();
    }
  }
  if (gone) {
    Close(*holder, {});
  } else {
    holder->Send(MonitorMessage::kShellEnd);
    holder->ForgetShownScreen();
    holder->Flush();
  }
  screenChanged_ = true;
  if (startError != 0) {
    console_.WriteOutput(kBadCommandMessage);
    return -1;
  }
  return status;
}

}  // namespace platform
