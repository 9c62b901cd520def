#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/local_console.h"
#include "platform/input_source.h"
#include "platform/monitor/monitor_connection.h"
#include "platform/monitor/monitor_protocol.h"
#include "platform/unique_fd.h"

namespace platform {

class Clock;
class Environment;
struct CommandWaits;

// The door's end of the sysop monitor: a Unix socket in the monitor directory on which
// lintel-monitor lists the node, watches its local screen and types on its local keyboard.
// The socket and every monitor on it sit behind one epoll descriptor, so the door's wait
// holds one more descriptor whatever happens; with nobody attached nothing else is done.
class SysopMonitor final : public InputSource, public ScreenWatcher {
 public:
  // Watches `console` from construction on; listens only once armed.
  SysopMonitor(const Clock& clock, LocalConsole& console);
  ~SysopMonitor() override;
  SysopMonitor(const SysopMonitor&) = delete;
  SysopMonitor& operator=(const SysopMonitor&) = delete;

  // Listens for node `node` as LINTEL_MONITOR and LINTEL_MONITOR_DIR say, first removing
  // sockets of doors that died. `status` describes the node for the listing. Nothing when it
  // listens or is turned off; the one-line reason when the directory was refused.
  std::optional<std::string> Arm(const Environment& environment, int node,
                                 std::function<NodeStatus()> status);
  // Says goodbye to every monitor and removes the socket (also done on destruction).
  void Disarm();
  bool Armed() const { return listenFd_.IsOpen(); }

  // A connected socket taken as if accepted from a peer of user `peerUid` (tests use one end
  // of a socket pair).
  void AdoptConnection(UniqueFd fd, uid_t peerUid);
  size_t ConnectionCount() const { return connections_.size(); }

  // InputSource: the epoll descriptor. Keys never wait here (the keyboard has them), so a
  // wait that does not watch the keyboard does not spin on them.
  int PollDescriptor() const override {
    return listenFd_.IsOpen() || !connections_.empty() ? epollFd_.Get() : -1;
  }
  bool HasPendingInput() const override { return false; }
  void OnReadable() override;
  // The time the first connection still without its hello is closed.
  std::optional<int64_t> NextArrivalMs() const override;
  void OnDue() override { CloseSilentConnections(); }

  // The keys of the monitor that has the keyboard, for the merged keyboard.
  bool HasKey() const { return !keys_.empty(); }
  std::string TakeKey();
  // The last key read came from the local keyboard (true) or the monitor (false).
  void NoteKeySource(bool local) { lastKeyFromMonitor_ = !local; }
  // What the door is doing, for the listing. A chat begun from the monitor that has the
  // keyboard ends (as on ESC) when that monitor goes.
  void SetActivity(NodeActivity activity, std::string detail = {});
  NodeActivity Activity() const { return activity_; }
  const std::string& ActivityDetail() const { return activityDetail_; }
  // F5 came from an attached monitor that can lend its terminal for the shell.
  bool ShellIsTheMonitors() const;
  // The sysop's shell ($SHELL, default /bin/sh) on a pseudo-terminal of its own that the
  // monitor makes, relays and passes over the socket, with the monitor terminal's TERM; the
  // door does nothing else meanwhile. The shell ends when the monitor or its terminal goes or
  // the stop check holds. Returns its exit status, or -1 (with DOS's message on the console)
  // when it could not be started (the monitor said no, or did not answer).
  // The shell is waited for as the local one (`waits`: its stop ends it early); meanwhile the
  // wait serves the monitors as ever (a listing is answered).
  int RunShell(const Environment& environment, const CommandWaits& waits);

  // ScreenWatcher.
  void ScreenChanged() override { screenChanged_ = true; }
  void PaintPoint(bool onlyIfDue) override;
  void Bell() override;

  // How often screen updates go out in the middle of long output.
  static constexpr int64_t kPaintIntervalMs = 50;
  // How many of a monitor's keys may wait for the door before that monitor is closed.
  static constexpr size_t kMaxQueuedKeys = 1024;
  // How long a connection may stay without its hello; the oldest such one also makes room for
  // a new one when the node has all the monitors it takes.
  static constexpr int64_t kHelloTimeoutMs = 3000;

 private:
  MonitorConnection* KeyboardHolder() const;
  void Accept();
  void Register(MonitorConnection& connection);
  void UpdateInterest(MonitorConnection& connection);
  // Reads and acts; false when the connection is to be closed.
  bool Serve(MonitorConnection& connection);
  bool Handle(MonitorConnection& connection, const ReceivedMessage& message);
  void Welcome(MonitorConnection& connection, MonitorMode mode);
  // Says `goodbye` (when not empty) after `status` (the listing's answer) and closes.
  void Close(MonitorConnection& connection, std::string_view goodbye, std::string_view status = {});
  void SendScreens();
  NodeStatus Status() const;
  void RemoveStaleSockets(const std::string& directory) const;
  bool EnsureEpoll();
  // Closes the connections that have not said hello in time.
  void CloseSilentConnections();
  // The keyboard's monitor answered the shell's start (kShellTerminal or kShellRefused).
  void TakeShellAnswer(MonitorConnection& connection, const ReceivedMessage& message);

  const Clock& clock_;
  LocalConsole& console_;
  int node_ = 0;
  std::function<NodeStatus()> status_;
  UniqueFd listenFd_;
  UniqueFd epollFd_;
  // The F5 shell's exchange with the monitor that pressed it.
  struct ShellExchange {
    MonitorConnection* holder = nullptr;  // null once that monitor went
    bool answered = false;
    UniqueFd terminal;  // the shell's terminal, when the monitor sent one
    std::string term;   // the monitor terminal's TERM
  };
  std::optional<ShellExchange> shell_;
  std::string socketPath_;
  std::vector<std::unique_ptr<MonitorConnection>> connections_;
  std::deque<std::string> keys_;
  bool lastKeyFromMonitor_ = false;
  NodeActivity activity_ = NodeActivity::kMenu;
  std::string activityDetail_;
  bool chatFromMonitor_ = false;
  bool screenChanged_ = true;
  int64_t lastPaintMs_ = 0;
};

}  // namespace platform
