/*
 * Runs one attached session as a single poll loop between the door's socket, the sysop's terminal,
 * signals and, for a while, a shell's relay. After a hello and a welcome, keys go out to the door
 * and screen changes come back, are applied to the local copy and painted. When the door asks for
 * a shell, the terminal is lent to the relay until the door reports the shell's end. Notices, the
 * wait after Ctrl-] and half-read keys each set a deadline that bounds the poll. The result
 * carries the farewell, the exit code and where to go next.
 */
#include "monitor/attached_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "monitor/monitor_screen.h"
#include "monitor/shell_relay.h"
#include "monitor/signal_pipe.h"
#include "platform/clock.h"
#include "platform/console/terminal_view.h"
#include "platform/monitor/screen_changes.h"

namespace monitor {

namespace {

using platform::MonitorMessage;

// How long a notice of the door's stays before the screen's own row comes back.
constexpr int64_t kNoticeMs = 5000;
// How long F5 pressed here stands for a shell the door asks for.
constexpr int64_t kShellAskMs = 30000;
// F5 as the door reads it.
constexpr std::string_view kF5Key{"\0\x3f", 2};

}  // namespace

// Any failure before the welcome gives exit code 1. After it only a failed poll or malformed data
// does; a detach, a goodbye or a closed connection leaves 0.
AttachedEnd RunAttached(DoorLink& link, int terminalFd, const platform::Clock& clock,
                        bool watchOnly, const std::string& notice) {
  const auto NowMs = [&clock] { return clock.MonotonicMs(); };
  AttachedEnd end;
  std::string& farewell = end.farewell;
  const auto mode = watchOnly ? platform::MonitorMode::kWatch : platform::MonitorMode::kAttach;
  if (!link.Send(MonitorMessage::kHello, std::string(1, static_cast<char>(mode)))) {
    farewell = "the door closed the connection";
    end.exitCode = 1;
    return end;
  }
  std::string error;
  auto welcome = link.Receive(clock, kWelcomeTimeoutMs, error);
  if (!welcome || welcome->type != MonitorMessage::kWelcome) {
    // A goodbye in place of the welcome carries the door's own reason, which becomes the farewell.
    farewell = welcome && welcome->type == MonitorMessage::kGoodbye ? welcome->payload
               : welcome ? "the door's answer is not a welcome"
                         : error;
    end.exitCode = 1;
    return end;
  }
  end.welcomed = true;
  // The terminal is never left non-blocking: the shell's relay writes it as it is.
  const int flags = fcntl(terminalFd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(terminalFd, F_SETFL, flags & ~O_NONBLOCK);

  // Signals arrive on a descriptor that poll() watches, so they are handled in the loop, between
  // other steps.
  SignalPipe signals;
  platform::TerminalView terminal(terminalFd, clock, platform::SmallTerminal::kOwnersNotice);
  MonitorScreen screen;
  int64_t noticeUntil = -1;  // -1: no notice up
  // After Ctrl-]: until when a key may still choose another node (-1: no Ctrl-] pending).
  int64_t switchUntil = -1;
  int64_t shellAskedAt = -1;  // when F5 was last pressed here; -1: not since the last shell
  // Declared after `terminal`, so on every return the relay is destroyed before the terminal view
  // it borrows from.
  std::unique_ptr<ShellRelay> shell;
  // Nothing is painted until the door's first screen has been applied.
  bool haveScreen = false;
  // Stands for the ends that set no text of their own: Ctrl-], a signal, or the sysop's terminal
  // hanging up.
  farewell = "Detached.";
  const auto showNotice = [&](const std::string& text) {
    screen.SetNotice(text);
    noticeUntil = NowMs() + kNoticeMs;
  };
  if (!notice.empty()) showNotice(notice);

  auto paint = [&] {
    if (haveScreen) screen.Draw(terminal);
  };
  // The door asks for a terminal for the shell: only F5 pressed here, at a door of this
  // monitor's own user, gets one; the monitor's own terminal never leaves it.
  auto answerShellStart = [&]() -> bool {
    std::string refusal;
    if (!link.DoorIsOurs()) {
      // With F5 pressed at 10000 ms, a request at 40000 is still granted and one at 40001 is
      // refused. A request while a shell is already open is refused too.
      refusal = "F5 is refused: the door runs as another user.";
    } else if (shell || shellAskedAt < 0 || NowMs() - shellAskedAt > kShellAskMs) {
      refusal = "The door asked for a shell without F5 here: refused.";
    }
    std::string relayError;
    if (refusal.empty()) {
      shell = ShellRelay::Open(terminalFd, clock, relayError);
      if (!shell) refusal = "F5: " + relayError;
    }
    // Cleared whatever the answer, so one press of F5 serves one request at most.
    shellAskedAt = -1;
    if (!refusal.empty()) {
      showNotice(refusal);
      return link.Send(MonitorMessage::kShellRefused, refusal);
    }
    // The last painting before the relay starts writing to the same terminal.
    paint();
    terminal.LendToRelay();
    const char* term = std::getenv("TERM");
    const bool sent = link.SendWithDescriptor(MonitorMessage::kShellTerminal,
                                              term != nullptr ? term : "", shell->ShellEnd());
    // The door received its own copy of the descriptor. Ours is closed, since holding it open
    // would keep the shell's terminal alive after the shell is gone.
    shell->CloseShellEnd();
    return sent;
  };
  auto endShell = [&] {
    if (!shell) return;
    // Output still waiting in the relay is copied first; the reset would lose it.
    shell->CopyOutput();
    shell.reset();  // the shell's terminal hangs up
    terminal.TakeBack();
  };
  for (;;) {
    // The order matters below: 0 is the door, 1 the signals, 2 the keys when they have a
    // descriptor, then the relay and the terminal side by side. That is why relayAt 0 can mean
    // that no relay is watched.
    std::vector<pollfd> watches = {{link.Fd(), POLLIN, 0}, {signals.ReadFd(), POLLIN, 0}};
    const int keysFd = terminal.keys().PollDescriptor();
    if (keysFd >= 0) watches.push_back({keysFd, POLLIN, 0});
    size_t relayAt = 0;
    if (shell && !shell->Ended()) {
      relayAt = watches.size();
      // POLLOUT is asked for only while typed input waits; a writable descriptor would otherwise
      // wake the loop without end.
      watches.push_back(
          {shell->RelayFd(), static_cast<short>(POLLIN | (shell->WantsWrite() ? POLLOUT : 0)), 0});
      watches.push_back({terminalFd, POLLIN, 0});
    }
    // The earliest deadline wins: with a notice due at 9000, a switch wait ending at 5000 and the
    // clock at 4200, the poll lasts at most 800 ms. With no deadline it waits for a descriptor or
    // a signal.
    int64_t wakeAt = -1;
    if (auto arrival = terminal.keys().NextArrivalMs()) wakeAt = *arrival;
    if (noticeUntil >= 0 && (wakeAt < 0 || noticeUntil < wakeAt)) wakeAt = noticeUntil;
    if (switchUntil >= 0 && (wakeAt < 0 || switchUntil < wakeAt)) wakeAt = switchUntil;
    // What came with the welcome is there to be read already.
    if (link.HasPending()) wakeAt = NowMs();
    const int timeout = wakeAt < 0 ? -1 : static_cast<int>(std::max<int64_t>(wakeAt - NowMs(), 0));
    const int ready = poll(watches.data(), watches.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      farewell = "poll failed";
      end.exitCode = 1;
      return end;
    }

    // A resize is passed on to the shell as well, and SIGTERM or SIGHUP always ends the session.
    // Other signals end it only while the terminal is not lent, except SIGTSTP, which is ignored.
    for (int signalNumber : signals.Take()) {
      if (signalNumber == SIGWINCH) {
        terminal.FollowSize();
        if (shell) shell->FollowSize();
        paint();
      } else if (signalNumber == SIGTERM || signalNumber == SIGHUP) {
        return end;
      } else if (!terminal.lent() && signalNumber != SIGTSTP) {
        return end;
      }
    }

    // After an interrupted poll `ready` is -1 and there are no events to act on.
    if (relayAt > 0 && ready > 0) {
      const short relayEvents = watches[relayAt].revents;
      if (relayEvents & POLLOUT) shell->FlushTyped();
      if (relayEvents & (POLLIN | POLLHUP | POLLERR)) shell->CopyOutput();
      if ((watches[relayAt + 1].revents & (POLLIN | POLLHUP | POLLERR)) && !shell->CopyInput()) {
        return end;  // the sysop's terminal went away: so does the shell's
      }
    }

    if (noticeUntil >= 0 && NowMs() >= noticeUntil) {
      noticeUntil = -1;
      screen.SetNotice("");
      paint();
    }

    if (keysFd >= 0 && ready > 0 && (watches[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      terminal.keys().OnReadable();
    }
    std::string keys;
    bool leave = switchUntil >= 0 && NowMs() >= switchUntil;  // Ctrl-] alone
    while (!leave) {
      const std::string key = terminal.keys().ReadKey();
      if (key.empty()) break;
      if (switchUntil >= 0) {
        // The key after Ctrl-] is used up here and never reaches the door. Ctrl-] then 3 asks for
        // node 3; Ctrl-] then x, or an arrow key, simply leaves.
        leave = true;
        const char chosen = key.size() == 1 ? key[0] : '\0';
        if (chosen == 'n' || chosen == 'N') {
          end.next = AttachedEnd::Next::kNextNode;
        } else if (chosen == 'p' || chosen == 'P') {
          end.next = AttachedEnd::Next::kPreviousNode;
        } else if (chosen >= '0' && chosen <= '9') {
          end.next = AttachedEnd::Next::kNode;
          end.node = chosen - '0';
        }
      } else if (key.size() == 1 && key[0] == kDetachKey) {
        switchUntil = NowMs() + kSwitchKeyWaitMs;
        showNotice("Ctrl-] then n: next node, p: previous, 1-9: that node; else it leaves");
      } else {
        // F5 is sent on like other keys; only its time is noted, for the door's request that may
        // follow.
        if (key == kF5Key && !watchOnly) shellAskedAt = NowMs();
        keys += key;
      }
    }
    // Sent before `leave` is acted on, so keys typed ahead of Ctrl-] in the same batch still reach
    // the door.
    if (!keys.empty() && !link.Send(MonitorMessage::kKeys, keys)) {
      farewell = "The door closed the connection.";
      return end;
    }
    if (leave) return end;
    if (terminal.keys().HungUp()) return end;  // the sysop's terminal went away

    if (!(watches[0].revents & (POLLIN | POLLHUP | POLLERR)) && !link.HasPending()) continue;
    std::vector<platform::ReceivedMessage> messages;
    // The messages are handled before the result is looked at, so a goodbye that arrives just
    // ahead of the close still supplies the farewell.
    const auto result = link.Read(messages, error);
    for (const platform::ReceivedMessage& message : messages) {
      switch (message.type) {
        case MonitorMessage::kScreen:
          if (!platform::ApplyScreenChanges(message.payload, screen.Node())) {
            farewell = "The door sent a malformed screen.";
            end.exitCode = 1;
            return end;
          }
          haveScreen = true;
          break;
        case MonitorMessage::kBell:
          terminal.Bell();
          break;
        case MonitorMessage::kNotice:
          showNotice(message.payload);
          break;
        case MonitorMessage::kShellStart:
          if (!answerShellStart()) {
            farewell = "The door closed the connection.";
            return end;
          }
          break;
        case MonitorMessage::kShellEnd:
          endShell();
          break;
        case MonitorMessage::kGoodbye:
          farewell = message.payload;
          return end;
        default:
          break;  // a newer door's message this monitor does not know
      }
    }
    // One painting for the whole batch, however many screen messages it held.
    paint();
    if (result == DoorLink::ReadResult::kBroken) {
      farewell = "The door's messages are malformed: " + error + ".";
      end.exitCode = 1;
      return end;
    }
    if (result == DoorLink::ReadResult::kClosed) {
      farewell = "The door closed the connection.";
      return end;
    }
  }
}

}  // namespace monitor
