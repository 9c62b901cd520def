#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/waiter.h"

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

// The stream-socket addresses of `host` at `port`, found by `deadlineMs` on the monotonic
// time of `clock`. A numeric address needs no lookup. A name is looked up by a child process
// of its own, since the resolver cannot be bounded in-process (it waits out every server's
// time-out and attempt), while the door waits for its answer in `waiter`: past the deadline,
// or once a hang-up signal arrives (CalledOff), the child is killed and reaped and the lookup
// abandoned.
NameLookupResult LookUpHost(const std::string& host, uint16_t port, int64_t deadlineMs,
                            const Clock& clock, Waiter& waiter);

}  // namespace platform
