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

// Where the sockets of `user`'s doors are: LINTEL_MONITOR_DIR, else /tmp/lintel-<uid>. Doors
// and monitors find the same place whatever the session's environment.
std::string MonitorDirectory(const Environment& environment, uid_t user);

// Why a directory is not fit for the doors' sockets.
struct DirectoryRefusal {
  enum class Kind {
    kMissing,     // not there (the monitor: no door has run)
    kUnreadable,  // cannot be looked at or made
    kSymlink,     // a part of the path is a symbolic link
    kNotOwn,      // not a directory of that user's with mode 0700
  };
  Kind kind;
  std::string reason;  // one line, naming the directory
};

// The door's side: makes the directory with mode 0700 when it is missing (its parent must be
// there), then checks it as CheckMonitorDirectory does for this user.
std::optional<DirectoryRefusal> PrepareMonitorDirectory(const std::string& directory);

// The monitor's side, the door's rule: no part of the path a symbolic link, the directory a
// real one of `user` with mode 0700. Nothing when it is fit.
std::optional<DirectoryRefusal> CheckMonitorDirectory(const std::string& directory, uid_t user);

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
// Removes the socket of a door that died: its process is gone and nobody listens. A living
// process by that number may still be starting up, so its socket stays. True when removed.
bool RemoveDeadDoorSocket(const DoorSocket& socket);

// A Unix stream socket connected to `path` (close-on-exec, blocking); none, with errno set,
// when not (EAGAIN at once when the door is not accepting and its backlog is full).
UniqueFd ConnectToDoorSocket(const std::string& path);

// Who may use a door's socket: the door's own user and root.
bool PeerMayAttach(uid_t peer, uid_t door);
// The user of the process at the other end of a Unix socket (SO_PEERCRED).
std::optional<uid_t> PeerUser(int socketFd);

}  // namespace platform
