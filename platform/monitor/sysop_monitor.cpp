/*
 * Serves sysop monitors over a Unix socket: accepts peers, reads their messages, queues their keys
 * for the door and sends them the screen. Arm opens the socket; OnReadable then drives the rest,
 * from Accept and AdoptConnection through Serve and Handle to SendScreens. A connection starts as
 * kNew and after its hello either gets the keyboard or watches, with at most one keyboard holder
 * at a time. Connections are removed through Close, which also hands the keyboard on, so a
 * reference to a connection is dead once Close was called with it.
 */
#include "platform/monitor/sysop_monitor.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/monitor/monitor_directory.h"

namespace platform {

namespace {

constexpr int kListenBacklog = 8;
// More monitors than this on one node is no sysop's doing.
constexpr size_t kMaxConnections = 16;

constexpr std::string_view kRefusedPeer =
    "Refused: only the door's own user and root may use its monitor.";
constexpr std::string_view kKeyboardTaken =
    "Another sysop has this node's keyboard: watching only (Ctrl-] leaves).";
constexpr std::string_view kWatchOnly = "Watching only: your keys are not sent (Ctrl-] leaves).";
constexpr std::string_view kKeyboardYours = "The node's keyboard is yours now.";
constexpr std::string_view kDoorEnded = "The door has ended.";
constexpr std::string_view kNoHello = "Closed by the door: no hello in time.";
constexpr std::string_view kTooManyKeys = "Closed by the door: too many keys waiting.";
constexpr char kChatEndKey = '\x1b';

}  // namespace

SysopMonitor::SysopMonitor(const Clock& clock, LocalConsole& console)
    : clock_(clock), console_(console) {
  console_.SetScreenWatcher(this);
}

// Disarm comes first, as its goodbyes need the connections and the epoll descriptor. The console
// lets go of this object before the members its calls would use are destroyed.
SysopMonitor::~SysopMonitor() {
  Disarm();
  connections_.clear();
  epollFd_.Reset();
  console_.SetScreenWatcher(nullptr);
}

// Made on first need and kept across Disarm, since AdoptConnection works without Arm. A failed
// creation is tried again on the next call.
bool SysopMonitor::EnsureEpoll() {
  if (!epollFd_.IsOpen()) epollFd_.Reset(epoll_create1(EPOLL_CLOEXEC));
  return epollFd_.IsOpen();
}

// Connections accepted at 1000 and 2500 give 4000, the earlier time plus the 3000 ms of
// kHelloTimeoutMs; with no silent connection there is no time to wait for.
std::optional<int64_t> SysopMonitor::NextArrivalMs() const {
  std::optional<int64_t> first;
  for (const auto& connection : connections_) {
    if (connection->role != MonitorConnection::Role::kNew) continue;
    const int64_t due = connection->acceptedMs + kHelloTimeoutMs;
    if (!first || due < *first) first = due;
  }
  return first;
}

void SysopMonitor::CloseSilentConnections() {
  const int64_t now = clock_.MonotonicMs();
  // Gathered first, since Close erases from connections_ and would upset the loop; the pointers
  // stay good because each connection is a heap object of its own.
  std::vector<MonitorConnection*> late;
  for (const auto& connection : connections_) {
    if (connection->role != MonitorConnection::Role::kNew) continue;
    if (connection->acceptedMs + kHelloTimeoutMs <= now) late.push_back(connection.get());
  }
  for (MonitorConnection* connection : late) Close(*connection, kNoHello);
}

void SysopMonitor::RemoveStaleSockets(const std::string& directory) const {
  for (const DoorSocket& socket : ListDoorSockets(directory)) RemoveDeadDoorSocket(socket);
}

// Every early return leaves the monitor disarmed, as listenFd_ and socketPath_ are set only at the
// end. The node and status are kept even when the monitor is turned off.
std::optional<std::string> SysopMonitor::Arm(const Environment& environment, int node,
                                             std::function<NodeStatus()> status) {
  Disarm();
  node_ = node;
  status_ = std::move(status);
  if (MonitorTurnedOff(environment)) return std::nullopt;
  const std::string directory = MonitorDirectory(environment, geteuid());
  if (auto refusal = PrepareMonitorDirectory(directory)) {
    if (refusal->kind == DirectoryRefusal::Kind::kNotOwn) {
      return "Sysop monitor off: " + directory + " is not this user's own directory with mode 0700";
    }
    return "Sysop monitor off: " + refusal->reason;
  }
  RemoveStaleSockets(directory);

  const std::string path = directory + "/" + DoorSocketName(node, getpid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "Sysop monitor off: " + path + " is too long";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (!EnsureEpoll()) return std::string("Sysop monitor off: ") + std::strerror(errno);
  UniqueFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int fd = listening.Get();
  if (fd < 0) return std::string("Sysop monitor off: ") + std::strerror(errno);
  unlink(path.c_str());  // a name of this very process can only be left from a dead one
  // The mode is narrowed before listen, so nobody can connect while the socket still has the
  // permissions the umask gave it.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, kListenBacklog) != 0) {
    const std::string reason = std::strerror(errno);
    listening.Reset();
    unlink(path.c_str());
    return "Sysop monitor off: " + path + ": " + reason;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  epoll_ctl(epollFd_.Get(), EPOLL_CTL_ADD, fd, &event);
  listenFd_ = std::move(listening);
  socketPath_ = path;
  return std::nullopt;
}

// Each Close erases its connection, which ends the loop. A second call finds nothing left to do;
// the epoll descriptor stays for later use.
void SysopMonitor::Disarm() {
  while (!connections_.empty()) Close(*connections_.back(), kDoorEnded);
  listenFd_.Reset();
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
  socketPath_.clear();
}

// The peer's user is checked before room is made, so a stranger cannot push out a waiting
// connection. connections_ is in order of arrival, so the first silent one is the oldest; when all
// sixteen have said hello, the newcomer is refused instead.
void SysopMonitor::AdoptConnection(UniqueFd fd, uid_t peerUid) {
  if (EnsureEpoll() && PeerMayAttach(peerUid, geteuid()) &&
      connections_.size() >= kMaxConnections) {
    // Connections that never say hello must not keep a sysop out: the oldest makes room.
    auto silent = std::find_if(connections_.begin(), connections_.end(), [](const auto& held) {
      return held->role == MonitorConnection::Role::kNew;
    });
    if (silent != connections_.end()) Close(**silent, kNoHello);
  }
  if (!EnsureEpoll() || !PeerMayAttach(peerUid, geteuid()) ||
      connections_.size() >= kMaxConnections) {
    MonitorConnection refused(std::move(fd));
    refused.SayGoodbye(connections_.size() >= kMaxConnections ? "Too many monitors on this node."
                                                              : kRefusedPeer);
    return;
  }
  connections_.push_back(std::make_unique<MonitorConnection>(std::move(fd)));
  connections_.back()->acceptedMs = clock_.MonotonicMs();
  Register(*connections_.back());
  CloseSilentConnections();
}

void SysopMonitor::Register(MonitorConnection& connection) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = connection.Fd();
  epoll_ctl(epollFd_.Get(), EPOLL_CTL_ADD, connection.Fd(), &event);
}

// Writability is watched only while output is queued: an idle socket is nearly always writable,
// and the door's wait would return at once over and over.
void SysopMonitor::UpdateInterest(MonitorConnection& connection) {
  epoll_event event{};
  event.events = connection.WantsWrite() ? EPOLLIN | EPOLLOUT : EPOLLIN;
  event.data.fd = connection.Fd();
  epoll_ctl(epollFd_.Get(), EPOLL_CTL_MOD, connection.Fd(), &event);
}

void SysopMonitor::Accept() {
  for (;;) {
    UniqueFd fd(accept4(listenFd_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.IsOpen()) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: all taken; anything else: the next wake tries again
    }
    const std::optional<uid_t> peer = PeerUser(fd.Get());
    AdoptConnection(std::move(fd), peer.value_or(static_cast<uid_t>(-1)));
  }
}

// Never blocks: the timeout is 0, and a failed wait gives a count of -1, which skips the loop.
// Events beyond the sixteen stay ready for the next call.
void SysopMonitor::OnReadable() {
  if (!epollFd_.IsOpen()) return;
  std::array<epoll_event, 16> events;
  const int count = epoll_wait(epollFd_.Get(), events.data(), static_cast<int>(events.size()), 0);
  for (int i = 0; i < count; ++i) {
    const int fd = events[i].data.fd;
    if (fd == listenFd_.Get()) {
      Accept();
      continue;
    }
    // Looked up by descriptor, as an earlier event of this batch may have closed the connection,
    // for example when Accept made room.
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const auto& connection) { return connection->Fd() == fd; });
    if (it == connections_.end()) continue;
    MonitorConnection& connection = **it;
    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
      if (!Serve(connection)) continue;  // closed
    }
    if (!connection.Flush()) {
      Close(connection, {});
      continue;
    }
    UpdateInterest(connection);
  }
  CloseSilentConnections();
  // A monitor that just attached or typed wants to see the result without waiting for more.
  SendScreens();
}

bool SysopMonitor::Serve(MonitorConnection& connection) {
  std::vector<ReceivedMessage> messages;
  std::string error;
  const auto result = connection.Read(messages, error);
  // Whatever was read is handled before the end or error is acted on, so the last messages of a
  // monitor that hangs up still count. When Handle returns false the connection no longer exists.
  for (const ReceivedMessage& message : messages) {
    if (!Handle(connection, message)) return false;
  }
  if (result == MonitorConnection::ReadResult::kBroken) {
    Close(connection, "Closed by the door: " + error + ".");
    return false;
  }
  if (result == MonitorConnection::ReadResult::kClosed) {
    Close(connection, {});
    return false;
  }
  return true;
}

// Before the hello, only a hello of exactly one mode byte is taken; after it, keys and shell
// answers are. A list request is answered and closed without ever leaving kNew. Each false return
// follows a Close, so callers must not touch the connection again.
bool SysopMonitor::Handle(MonitorConnection& connection, const ReceivedMessage& message) {
  using Role = MonitorConnection::Role;
  if (connection.role == Role::kNew) {
    uint8_t mode = 0;
    PayloadReader reader(message.payload);
    if (message.type != MonitorMessage::kHello || !reader.U8(mode) || !reader.AtEnd() ||
        mode > static_cast<uint8_t>(MonitorMode::kWatch)) {
      Close(connection, "Closed by the door: the first message must be a hello.");
      return false;
    }
    if (static_cast<MonitorMode>(mode) == MonitorMode::kList) {
      Close(connection, {}, EncodeNodeStatus(Status()));
      return false;
    }
    Welcome(connection, static_cast<MonitorMode>(mode));
    return true;
  }
  if (message.type == MonitorMessage::kKeys) {
    std::vector<std::string> keys;
    if (!SplitKeys(message.payload, keys)) {
      Close(connection, "Closed by the door: malformed keys.");
      return false;
    }
    if (connection.role == Role::kKeyboard) {
      if (keys_.size() + keys.size() > kMaxQueuedKeys) {
        // A flood, not a sysop: its keys go with it, and the call goes on.
        keys_.clear();
        // The queue is emptied before this call, as Close may add the key that ends a chat, and
        // that one must stay.
        Close(connection, kTooManyKeys);
        return false;
      }
      for (std::string& key : keys) keys_.push_back(std::move(key));
    } else {
      connection.Send(MonitorMessage::kNotice,
                      connection.wantsKeyboard ? kKeyboardTaken : kWatchOnly);
    }
    return true;
  }
  if (message.type == MonitorMessage::kShellTerminal ||
      message.type == MonitorMessage::kShellRefused) {
    TakeShellAnswer(connection, message);
    return true;
  }
  Close(connection, "Closed by the door: unexpected message type " +
                        std::to_string(static_cast<int>(message.type)) + ".");
  return false;
}

// A monitor that attaches while the keyboard is free gets it; otherwise it watches with
// wantsKeyboard set, which puts it in line for Close to promote. A kWatch monitor never enters
// that line.
void SysopMonitor::Welcome(MonitorConnection& connection, MonitorMode mode) {
  using Role = MonitorConnection::Role;
  const bool keyboard = mode == MonitorMode::kAttach && KeyboardHolder() == nullptr;
  connection.role = keyboard ? Role::kKeyboard : Role::kWatching;
  connection.wantsKeyboard = mode == MonitorMode::kAttach && !keyboard;
  std::string payload;
  PutU16(payload, static_cast<uint16_t>(node_));
  PutU8(payload, keyboard ? 1 : 0);
  connection.Send(MonitorMessage::kWelcome, payload);
  if (connection.wantsKeyboard) connection.Send(MonitorMessage::kNotice, kKeyboardTaken);
  connection.ForgetShownScreen();
}

// The order matters: farewells go out while the descriptor is open, and shell_ and epoll let go of
// the connection before it is erased. The reference dangles after that, so hadKeyboard is read
// ahead.
void SysopMonitor::Close(MonitorConnection& connection, std::string_view goodbye,
                         std::string_view status) {
  using Role = MonitorConnection::Role;
  if (!status.empty()) {
    connection.Send(MonitorMessage::kNodeStatus, status);
    connection.Flush();
  }
  if (!goodbye.empty()) connection.SayGoodbye(goodbye);
  const bool hadKeyboard = connection.role == Role::kKeyboard;
  if (shell_ && shell_->holder == &connection) shell_->holder = nullptr;
  if (epollFd_.IsOpen()) epoll_ctl(epollFd_.Get(), EPOLL_CTL_DEL, connection.Fd(), nullptr);
  std::erase_if(connections_, [&](const auto& item) { return item.get() == &connection; });
  if (!hadKeyboard) return;
  // The last key's sender may be the one that left, so the next holder is not taken for it until a
  // monitor key is noted again.
  lastKeyFromMonitor_ = false;
  if (activity_ == NodeActivity::kChat && chatFromMonitor_) {
    // The sysop who chats has gone: the chat ends as on ESC, so the caller is told.
    keys_.push_back(std::string(1, kChatEndKey));
    chatFromMonitor_ = false;
  }
  // The keyboard goes on to the monitor that has waited longest for it.
  for (auto& waiting : connections_) {
    if (!waiting->wantsKeyboard) continue;
    waiting->role = Role::kKeyboard;
    waiting->wantsKeyboard = false;
    waiting->Send(MonitorMessage::kNotice, kKeyboardYours);
    waiting->Flush();
    UpdateInterest(*waiting);
    break;
  }
}

MonitorConnection* SysopMonitor::KeyboardHolder() const {
  for (const auto& connection : connections_) {
    if (connection->role == MonitorConnection::Role::kKeyboard) return connection.get();
  }
  return nullptr;
}

std::string SysopMonitor::TakeKey() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Who began the chat is settled on entry only, so a later call that merely changes the detail,
// after a key typed locally, leaves the answer alone.
void SysopMonitor::SetActivity(NodeActivity activity, std::string detail) {
  if (activity == NodeActivity::kChat && activity_ != NodeActivity::kChat) {
    chatFromMonitor_ = lastKeyFromMonitor_ && KeyboardHolder() != nullptr;
  }
  activity_ = activity;
  activityDetail_ = std::move(detail);
}

bool SysopMonitor::ShellIsTheMonitors() const {
  return lastKeyFromMonitor_ && KeyboardHolder() != nullptr;
}

// A frame goes out when the screen changed or a monitor past its hello has none yet; otherwise
// only queued output is pushed on.
void SysopMonitor::SendScreens() {
  bool anyAttached = false;
  bool wanted = screenChanged_;
  for (const auto& connection : connections_) {
    if (connection->role == MonitorConnection::Role::kNew) continue;
    anyAttached = true;
    if (!connection->HasShownScreen()) wanted = true;
  }
  if (!anyAttached) return;
  if (!wanted) {
    // Nothing new: only what is still queued for a slow monitor goes on.
    std::vector<MonitorConnection*> failed;
    for (const auto& connection : connections_) {
      if (!connection->Flush()) failed.push_back(connection.get());
    }
    for (MonitorConnection* connection : failed) Close(*connection, {});
    return;
  }
  const ScreenFrame& frame = console_.Frame();
  std::vector<MonitorConnection*> failed;
  for (const auto& connection : connections_) {
    if (connection->role == MonitorConnection::Role::kNew) continue;
    connection->SendScreen(frame);
    if (!connection->Flush()) {
      failed.push_back(connection.get());
    } else {
      UpdateInterest(*connection);
    }
  }
  // Done after the loop, since Close erases. It may pass the keyboard to a connection further
  // along this list, whose own Close then passes it on.
  for (MonitorConnection* connection : failed) Close(*connection, {});
  screenChanged_ = false;
  lastPaintMs_ = clock_.MonotonicMs();
}

void SysopMonitor::PaintPoint(bool onlyIfDue) {
  if (connections_.empty()) return;
  // After a paint at 1000, a call at 1049 is skipped and one at 1050 goes out, provided the screen
  // changed.
  if (onlyIfDue && (!screenChanged_ || clock_.MonotonicMs() - lastPaintMs_ < kPaintIntervalMs)) {
    return;
  }
  SendScreens();
}

void SysopMonitor::Bell() {
  for (const auto& connection : connections_) {
    if (connection->role == MonitorConnection::Role::kNew) continue;
    connection->Send(MonitorMessage::kBell);
  }
}

// The callback's values for the fields set below are overwritten. The watchers include those
// waiting for the keyboard, while a monitor asking for the list is still kNew and so not counted.
NodeStatus SysopMonitor::Status() const {
  NodeStatus status = status_ ? status_() : NodeStatus{};
  status.node = node_;
  status.pid = getpid();
  status.activity = activity_;
  status.activityDetail = activityDetail_;
  status.sysopAttached = KeyboardHolder() != nullptr;
  status.watchers = static_cast<int>(
      std::count_if(connections_.begin(), connections_.end(), [](const auto& connection) {
        return connection->role == MonitorConnection::Role::kWatching;
      }));
  return status;
}

}  // namespace platform
