#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

class Environment;

// LINTEL_MONITOR=off (or no, 0, false): the door listens for no monitor.
bool MonitorTurnedOff(const Environment& environment);

// Where the doors' sockets are: LINTEL_MONITOR_DIR, else $XDG_RUNTIME_DIR/lintel when that is
// set, else /tmp/lintel-<uid>.
std::string MonitorDirectory(const Environment& environment);

// The door's side: creates the directory with mode 0700, or takes an existing one only when
// it is a real directory of this user with mode 0700. Nothing when it is fit; else the reason.
std::optional<std::string> PrepareMonitorDirectory(const std::string& directory);

// The monitor's side: the directory must be a real directory that only its owner (this user
// or root) can change. Nothing when it is fit; else the reason.
std::optional<std::string> CheckMonitorDirectory(const std::string& directory);

// One door's socket: named after the node and the door's process, "node3-4711.sock".
struct DoorSocket {
  std::string path;
  int node = 0;
  pid_t pid = 0;
};
std::string DoorSocketName(int node, pid_t pid);
// The sockets in `directory` whose names read as a door's, by node and then pid. A directory
// that cannot be read lists nothing and says why in `error`.
std::vector<DoorSocket> ListDoorSockets(const std::string& directory, std::string* error = nullptr);

// True when nobody listens on the socket any more (its door died without removing it).
bool DoorSocketIsStale(const DoorSocket& socket);

// A Unix stream socket connected to `path` (close-on-exec, blocking); none, with errno set,
// when not (EAGAIN at once when the door is not accepting and its backlog is full).
UniqueFd ConnectToDoorSocket(const std::string& path);

// Who may use a door's socket: the door's own user and root.
bool PeerMayAttach(uid_t peer, uid_t door);
// The user of the process at the other end of a Unix socket (SO_PEERCRED).
std::optional<uid_t> PeerUser(int socketFd);

}  // namespace platform
