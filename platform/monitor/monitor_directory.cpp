/*
 * Decides where a user's door sockets live, checks that the directory is fit for them, and finds,
 * connects to and clears away the sockets in it. Making and checking the directory share one walk
 * over the path, which differs just in whether the last part may be created. The listing turns
 * file names back into node and process numbers, which the removal of dead sockets works from.
 * Nothing is kept between calls, and failed connects report through errno, so the order of system
 * calls matters.
 */
#include "platform/monitor/monitor_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/environment.h"

namespace platform {

bool MonitorTurnedOff(const Environment& environment) {
  const std::string value = environment.GetOrEmpty("LINTEL_MONITOR");
  for (const char* off : {"off", "no", "0", "false"}) {
    if (strcasecmp(value.c_str(), off) == 0) return true;
  }
  return false;
}

std::string MonitorDirectory(const Environment& environment, uid_t user) {
  if (std::string set = environment.GetOrEmpty("LINTEL_MONITOR_DIR"); !set.empty()) return set;
  return "/tmp/lintel-" + std::to_string(user);
}

namespace {

using Kind = DirectoryRefusal::Kind;

DirectoryRefusal Refusal(Kind kind, std::string reason) {
  return DirectoryRefusal{kind, std::move(reason)};
}

// Walks `directory` one part at a time without following a link, making the last part when
// `make` says so; checks what it finds.
std::optional<DirectoryRefusal> CheckPath(const std::string& directory, uid_t user, bool make) {
  if (directory.empty()) return Refusal(Kind::kUnreadable, "the monitor directory is empty");
  std::vector<std::string> parts;
  for (size_t at = 0; at < directory.size();) {
    const size_t slash = directory.find('/', at);
    const size_t end = slash == std::string::npos ? directory.size() : slash;
    if (end > at) parts.push_back(directory.substr(at, end - at));
    at = end + 1;
  }
  const std::string notOwn = directory + " is not yours or is open to others; doors do not use it";
  if (parts.empty()) return Refusal(Kind::kNotOwn, notOwn);
  // Each step opens relative to the directory already held, so swapping a part that was checked
  // does not redirect the rest of the walk.
  UniqueFd current(open(directory[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.IsOpen()) {
    return Refusal(Kind::kUnreadable, "cannot read " + directory + ": " + std::strerror(errno));
  }
  std::string walked = directory[0] == '/' ? "" : ".";
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    walked += "/" + parts[i];
    // An existing entry is no failure here, since the checks below judge it like one just made.
    // The umask can take bits from 0700, and the mode check then refuses the result.
    if (last && make && mkdirat(current.Get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      return Refusal(Kind::kUnreadable, "cannot create " + directory + ": " + std::strerror(errno));
    }
    // With O_PATH, O_NOFOLLOW opens a final link itself instead of failing, which lets the fstat
    // below see the link and name it as the reason.
    UniqueFd next(openat(current.Get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsOpen()) {
      if (errno == ENOENT) return Refusal(Kind::kMissing, directory + " does not exist");
      return Refusal(Kind::kUnreadable, "cannot read " + walked + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(next.Get(), &info) != 0) {
      return Refusal(Kind::kUnreadable, "cannot read " + walked + ": " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
      return Refusal(Kind::kSymlink, directory + " passes through a symbolic link (" + walked +
                                         "); doors do not use it");
    }
    if (!S_ISDIR(info.st_mode)) {
      return Refusal(Kind::kNotOwn, walked + " is not a directory; doors do not use it");
    }
    // Parents need just be real directories; owner and mode count for the last part. The mask
    // includes the set-id and sticky bits, so 01700 is refused as well as 0755.
    if (last && (info.st_uid != user || (info.st_mode & 07777) != 0700)) {
      return Refusal(Kind::kNotOwn, notOwn);
    }
    current = std::move(next);
  }
  return std::nullopt;
}

}  // namespace

std::optional<DirectoryRefusal> PrepareMonitorDirectory(const std::string& directory) {
  return CheckPath(directory, geteuid(), true);
}

std::optional<DirectoryRefusal> CheckMonitorDirectory(const std::string& directory, uid_t user) {
  return CheckPath(directory, user, false);
}

std::string DoorSocketName(int node, pid_t pid) {
  return "node" + std::to_string(node) + "-" + std::to_string(pid) + ".sock";
}

namespace {

// "node<digits>-<digits>.sock".
std::optional<DoorSocket> ParseSocketName(const std::string& directory, const std::string& name) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return std::nullopt;
  // Both ends matching means at least nine characters, so the subtraction cannot wrap. For
  // node3-4711.sock it is 15 - 4 - 5 = 6, leaving 3-4711 with the dash at 1.
  const std::string middle = name.substr(4, name.size() - 4 - 5);
  const size_t dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
  // Nine digits at most, 999999999, fit an int, so std::stoi cannot throw. A second dash lands in
  // the process part and fails here.
  auto digits = [](std::string_view text) {
    return text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::string nodeText = middle.substr(0, dash);
  const std::string pidText = middle.substr(dash + 1);
  if (!digits(nodeText) || !digits(pidText)) return std::nullopt;
  return DoorSocket{directory + "/" + name, std::stoi(nodeText), std::stoi(pidText)};
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing NUL, so one exactly as long as sun_path is refused rather
  // than cut. errno is set by hand because callers read the reason there.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::vector<DoorSocket> ListDoorSockets(const std::string& directory, std::string* error) {
  std::vector<DoorSocket> sockets;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    if (error != nullptr) *error = directory + " cannot be read: " + std::strerror(errno);
    return sockets;
  }
  while (dirent* entry = readdir(listing)) {
    if (auto socket = ParseSocketName(directory, entry->d_name)) {
      struct stat info {};
      // lstat looks at the entry itself, so a link to a socket is left out, as is an entry that
      // vanished since readdir.
      if (lstat(socket->path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        sockets.push_back(std::move(*socket));
      }
    }
  }
  closedir(listing);
  std::sort(sockets.begin(), sockets.end(), [](const DoorSocket& a, const DoorSocket& b) {
    return a.node != b.node ? a.node < b.node : a.pid < b.pid;
  });
  return sockets;
}

UniqueFd ConnectToDoorSocket(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return UniqueFd();
  // Non-blocking, so a door whose backlog is full (it is not accepting) is EAGAIN at once
  // rather than a wait; a Unix socket's connect never answers EINPROGRESS.
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.IsOpen()) return fd;
  int result;
  do {
    result = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  // After a failed connect neither fcntl runs, which leaves connect's errno for the caller. On
  // success the flag is cleared because callers expect a blocking socket.
  const int flags = result == 0 ? fcntl(fd.Get(), F_GETFL) : -1;
  if (result != 0 || flags < 0 || fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    fd.Reset();  // errno kept
  }
  return fd;
}

bool DoorSocketIsStale(const DoorSocket& socket) {
  if (ConnectToDoorSocket(socket.path).IsOpen()) return false;
  // Refused: no listener behind the name. Anything else (no permission) says nothing.
  return errno == ECONNREFUSED;
}

bool RemoveDeadDoorSocket(const DoorSocket& socket) {
  // Signal 0 checks for the process without touching it. EPERM means it lives under another user,
  // so ESRCH alone counts as gone.
  if (kill(socket.pid, 0) == 0 || errno != ESRCH) return false;
  if (!DoorSocketIsStale(socket)) return false;
  return unlink(socket.path.c_str()) == 0;
}

bool PeerMayAttach(uid_t peer, uid_t door) {
  return peer == door || peer == 0;
}

std::optional<uid_t> PeerUser(int socketFd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel supplies these credentials, as they were when the connection was set up; the peer
  // sends nothing for it.
  if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return std::nullopt;
  }
  return credentials.uid;
}

}  // namespace platform
