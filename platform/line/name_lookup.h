#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One address a host name stands for, ready for socket() and connect().
struct HostAddress {
  int family = 0;
  int socketType = 0;
  int protocol = 0;
  socklen_t length = 0;
  sockaddr_storage address{};
};

struct NameLookupResult {
  enum class Outcome { Found, Unknown, TimedOut, CalledOff };
  Outcome outcome = Outcome::Unknown;
  std::vector<HostAddress> addresses;  // Found: at least one
};

// The stream-socket addresses of `host` at `port`, found by the monotonic millisecond
// `deadlineMs`. A numeric address needs no lookup. A name is looked up by a child process
// of its own, since the resolver cannot be bounded in-process (it waits out every server's
// time-out and attempt): past the deadline, or once a hang-up signal arrives (CalledOff),
// the child is killed and reaped and the lookup abandoned.
NameLookupResult LookUpHost(const std::string& host, uint16_t port, int64_t deadlineMs);

// The monotonic clock in milliseconds, as the deadline is given.
int64_t MonotonicNowMs();

}  // namespace platform
