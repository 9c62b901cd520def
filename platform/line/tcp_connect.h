#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/unique_fd.h"
#include "platform/waiter.h"

namespace platform {

// How long the door waits for the BBS to take its connection.
inline constexpr int kTcpConnectTimeoutMs = 10'000;

struct TcpAddress {
  std::string host;
  uint16_t port = 0;
};

// "<host>:<port>" (the text after "tcp:"); an IPv6 host goes in brackets ("[::1]:2300").
// Nothing when the port is missing, not a number or outside 1-65535, or the host is empty.
std::optional<TcpAddress> ParseTcpAddress(std::string_view text);

// A connected socket, or why there is none: the door's error number (68 refused or
// unreachable, 24 no answer within the time-out, 57 the host name is unknown), or a hang-up
// signal that called the connect off (`calledOff`, no error: the caller is gone).
struct TcpConnectResult {
  UniqueFd fd;
  int16_t errorCode = 0;
  bool calledOff = false;
};

// Connects to `address` (each address the host name has, in turn); the name lookup and the
// connects wait in `waiter` at most `timeoutMs` in all by `clock`, and SIGHUP or SIGTERM
// (HangupSignals) ends either once it wakes the wait. The socket is close-on-exec: the door's
// child programs do not keep the caller's connection.
TcpConnectResult ConnectTcp(const TcpAddress& address, int timeoutMs, const Clock& clock,
                            Waiter& waiter);

// The reason for a failed connect as the sysop reads it.
std::string TcpFailureText(int16_t errorCode);

}  // namespace platform
