#include "monitor/attached_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "monitor/monitor_screen.h"
#include "monitor/shell_relay.h"
#include "platform/clock.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_mode.h"
#include "platform/monitor/screen_changes.h"

namespace monitor {

namespace {

using platform::MonitorMessage;

constexpr std::string_view kEnterScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr int kWelcomeTimeoutMs = 5000;
// How long F5 pressed here stands for a shell the door asks for.
constexpr int64_t kShellAskMs = 30000;
// F5 as the door reads it.
constexpr std::string_view kF5Key{"\0\x3f", 2};
// How long a notice of the door's stays before the screen's own row comes back.
constexpr int64_t kNoticeMs = 5000;

int64_t NowMs() {
  return platform::SystemClock().MonotonicMs();
}

// Signals become bytes on a pipe the loop polls: a resize, or the end of the monitor.
class SignalPipe {
 public:
  SignalPipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    writeFd_ = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &saved_[i]);
  }
  ~SignalPipe() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    writeFd_ = -1;
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  int ReadFd() const { return fds_[0]; }
  // The signals that came, in order.
  std::vector<int> Take() {
    std::vector<int> signals;
    unsigned char byte;
    while (read(fds_[0], &byte, 1) == 1) signals.push_back(byte);
    return signals;
  }

 private:
  static void OnSignal(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeFd_ >= 0) {
      ssize_t ignored = write(writeFd_, &byte, 1);
      (void)ignored;
    }
    errno = saved;
  }
  static constexpr int kCount = 6;
  static constexpr int kSignals[kCount] = {SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP};
  static inline volatile int writeFd_ = -1;
  int fds_[2] = {-1, -1};
  struct sigaction saved_[kCount] {};
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SizeOf(int fd, MonitorScreen& screen) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    screen.Resize(size.ws_row, size.ws_col);
  } else {
    screen.Resize(platform::kScreenRows, platform::kScreenColumns);
  }
}

// The terminal the sysop works on while attached: raw, on the second screen, its keys read.
class SysopTerminal {
 public:
  explicit SysopTerminal(int fd) : fd_(fd), mode_(fd), keys_(fd) { WriteAll(fd_, kEnterScreen); }
  ~SysopTerminal() {
    if (!lent_) WriteAll(fd_, kLeaveScreen);
  }
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  int fd() const { return fd_; }
  platform::TerminalKeyboard& keys() { return keys_; }
  bool lent() const { return lent_; }
  // To the shell's relay: the normal screen, still raw (the shell's own terminal cooks the
  // keys), keys not decoded.
  void Lend() {
    WriteAll(fd_, kLeaveScreen);
    keys_.SetPaused(true);
    lent_ = true;
  }
  void TakeBack() {
    keys_.SetPaused(false);
    WriteAll(fd_, kEnterScreen);
    lent_ = false;
  }

 private:
  int fd_;
  platform::TerminalMode mode_;
  platform::TerminalKeyboard keys_;
  bool lent_ = false;
};

}  // namespace

int RunAttached(DoorLink& link, int terminalFd, bool watchOnly, std::string& farewell) {
  const auto mode = watchOnly ? platform::MonitorMode::kWatch : platform::MonitorMode::kAttach;
  if (!link.Send(MonitorMessage::kHello, std::string(1, static_cast<char>(mode)))) {
    farewell = "the door closed the connection";
    return 1;
  }
  std::string error;
  auto welcome = link.Receive(kWelcomeTimeoutMs, error);
  if (!welcome || welcome->type != MonitorMessage::kWelcome) {
    farewell = welcome && welcome->type == MonitorMessage::kGoodbye ? welcome->payload
               : welcome ? "the door's answer is not a welcome"
                         : error;
    return 1;
  }
  // The terminal is never left non-blocking: the shell's relay writes it as it is.
  const int flags = fcntl(terminalFd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(terminalFd, F_SETFL, flags & ~O_NONBLOCK);

  SignalPipe signals;
  SysopTerminal terminal(terminalFd);
  MonitorScreen screen;
  SizeOf(terminalFd, screen);
  int64_t noticeUntil = -1;   // -1: no notice up
  int64_t shellAskedAt = -1;  // when F5 was last pressed here; -1: not since the last shell
  std::unique_ptr<ShellRelay> shell;
  bool haveScreen = false;
  int exitCode = 0;
  farewell = "Detached.";

  auto paint = [&] {
    if (haveScreen && !terminal.lent()) WriteAll(terminalFd, screen.Render());
  };
  auto notice = [&](std::string text) {
    screen.SetNotice(std::move(text));
    noticeUntil = NowMs() + kNoticeMs;
  };
  // The door asks for a terminal for the shell: only F5 pressed here, at a door of this
  // monitor's own user, gets one; the monitor's own terminal never leaves it.
  auto answerShellStart = [&]() -> bool {
    std::string refusal;
    if (!link.DoorIsOurs()) {
      refusal = "F5 is refused: the door runs as another user.";
    } else if (shell || shellAskedAt < 0 || NowMs() - shellAskedAt > kShellAskMs) {
      refusal = "The door asked for a shell without F5 here: refused.";
    }
    std::string relayError;
    if (refusal.empty()) {
      shell = ShellRelay::Open(terminalFd, relayError);
      if (!shell) refusal = "F5: " + relayError;
    }
    shellAskedAt = -1;
    if (!refusal.empty()) {
      notice(refusal);
      return link.Send(MonitorMessage::kShellRefused, refusal);
    }
    paint();
    terminal.Lend();
    const char* term = std::getenv("TERM");
    const bool sent = link.SendWithDescriptor(MonitorMessage::kShellTerminal,
                                              term != nullptr ? term : "", shell->ShellEnd());
    shell->CloseShellEnd();
    return sent;
  };
  auto endShell = [&] {
    if (!shell) return;
    shell->CopyOutput();
    shell.reset();  // the shell's terminal hangs up
    terminal.TakeBack();
    screen.Invalidate();
  };
  for (;;) {
    std::vector<pollfd> watches = {{link.Fd(), POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    const int keysFd = terminal.keys().PollDescriptor();
    if (keysFd >= 0) watches.push_back({keysFd, POLLIN, 0});
    size_t relayAt = 0;
    if (shell && !shell->Ended()) {
      relayAt = watches.size();
      watches.push_back(
          {shell->RelayFd(), static_cast<short>(POLLIN | (shell->WantsWrite() ? POLLOUT : 0)), 0});
      watches.push_back({terminalFd, POLLIN, 0});
    }
    int64_t wakeAt = -1;
    if (auto arrival = terminal.keys().NextArrivalMs()) wakeAt = *arrival;
    if (noticeUntil >= 0 && (wakeAt < 0 || noticeUntil < wakeAt)) wakeAt = noticeUntil;
    const int timeout = wakeAt < 0 ? -1 : static_cast<int>(std::max<int64_t>(wakeAt - NowMs(), 0));
    const int ready = poll(watches.data(), watches.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      farewell = "poll failed";
      return 1;
    }

    for (int signalNumber : signals.Take()) {
      if (signalNumber == SIGWINCH) {
        SizeOf(terminalFd, screen);
        if (shell) shell->FollowSize();
        paint();
      } else if (signalNumber == SIGTERM || signalNumber == SIGHUP) {
        return 0;
      } else if (!terminal.lent() && signalNumber != SIGTSTP) {
        return 0;
      }
    }

    if (noticeUntil >= 0 && NowMs() >= noticeUntil) {
      noticeUntil = -1;
      screen.SetNotice("");
      paint();
    }

    if (relayAt > 0 && ready > 0) {
      const short relayEvents = watches[relayAt].revents;
      if (relayEvents & POLLOUT) shell->FlushTyped();
      if (relayEvents & (POLLIN | POLLHUP | POLLERR)) shell->CopyOutput();
      if ((watches[relayAt + 1].revents & (POLLIN | POLLHUP | POLLERR)) && !shell->CopyInput()) {
        return 0;  // the sysop's terminal went away: so does the shell's
      }
    }

    if (keysFd >= 0 && ready > 0 && (watches[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      terminal.keys().OnReadable();
    }
    std::string keys;
    for (std::string key = terminal.keys().ReadKey(); !key.empty();
         key = terminal.keys().ReadKey()) {
      if (key.size() == 1 && key[0] == kDetachKey) {
        if (!keys.empty()) link.Send(MonitorMessage::kKeys, keys);
        return 0;
      }
      if (key == kF5Key && !watchOnly) shellAskedAt = NowMs();
      keys += key;
    }
    if (!keys.empty() && !link.Send(MonitorMessage::kKeys, keys)) {
      farewell = "The door closed the connection.";
      return 0;
    }
    if (terminal.keys().HungUp()) return 0;  // the sysop's terminal went away

    if (!(watches[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    std::vector<platform::ReceivedMessage> messages;
    const auto result = link.Read(messages, error);
    for (const platform::ReceivedMessage& message : messages) {
      switch (message.type) {
        case MonitorMessage::kScreen:
          if (!platform::ApplyScreenChanges(message.payload, screen.Node())) {
            farewell = "The door sent a malformed screen.";
            return 1;
          }
          haveScreen = true;
          break;
        case MonitorMessage::kBell:
          if (!terminal.lent()) WriteAll(terminalFd, "\a");
          break;
        case MonitorMessage::kNotice:
          notice(message.payload);
          break;
        case MonitorMessage::kShellStart:
          if (!answerShellStart()) {
            farewell = "The door closed the connection.";
            return 0;
          }
          break;
        case MonitorMessage::kShellEnd:
          endShell();
          break;
        case MonitorMessage::kGoodbye:
          farewell = message.payload;
          return 0;
        default:
          break;  // a newer door's message this monitor does not know
      }
    }
    paint();
    if (result == DoorLink::ReadResult::kBroken) {
      farewell = "The door's messages are malformed: " + error + ".";
      exitCode = 1;
      break;
    }
    if (result == DoorLink::ReadResult::kClosed) {
      farewell = "The door closed the connection.";
      break;
    }
  }
  return exitCode;
}

}  // namespace monitor
