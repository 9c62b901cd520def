/*
 * Parses a host and port, then opens a TCP connection within a single time limit. ConnectTcp fixes
 * the deadline first, has the name looked up against it, and tries the addresses in order until
 * one connects. Each try is a non-blocking connect that sleeps in the waiter through
 * PendingConnect, so the deadline and a hang-up signal can end it. Failures travel as errno values
 * inside and are turned into the door's error numbers at the end.
 */
#include "platform/line/tcp_connect.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>

#include "platform/line/hangup_signals.h"
#include "platform/line/name_lookup.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

// A socket whose connect is under way, as a wait watches it: done once it can take bytes
// (connected) or reports an error (refused).
class PendingConnect final : public InputSource {
 public:
  explicit PendingConnect(int fd) : fd_(fd) {}
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override { return false; }
  // Once done, the socket is no longer offered for polling.
  int OutputDescriptor() const override { return done_ ? -1 : fd_; }
  void OnWritable() override { done_ = true; }
  // A refused connect may show up as a hang-up, so this ends the wait as well; SO_ERROR then tells
  // success from failure.
  void OnHangup() override { done_ = true; }
  bool Done() const { return done_; }

 private:
  int fd_;
  bool done_ = false;
};

// One address: the connected socket, or none with `error` set to the errno value (EINTR: a
// hang-up signal called the connect off).
UniqueFd ConnectOne(const HostAddress& address, int64_t deadlineMs, const Clock& clock,
                    Waiter& waiter, int& error) {
  UniqueFd socketFd(
      socket(address.family, address.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol));
  const int fd = socketFd.Get();
  if (fd < 0) {
    error = errno;
    return socketFd;
  }
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
  // A connect that succeeds or fails at once skips the wait and goes straight to the result check.
  if (result != 0 && errno == EINPROGRESS) {
    PendingConnect pending(fd);
    while (!pending.Done()) {
      if (clock.MonotonicMs() >= deadlineMs) {
        error = ETIMEDOUT;
        return UniqueFd();
      }
      if (HangupSignals::Raised()) {
        error = EINTR;
        return UniqueFd();
      }
      waiter.WaitUntil(deadlineMs, {Watch{&pending, false, true}});
    }
    // A writable socket only means the attempt is over. SO_ERROR holds its outcome, which is put
    // back in errno so that the check below serves both paths.
    int soError = 0;
    socklen_t size = sizeof soError;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) != 0) soError = errno;
    result = soError == 0 ? 0 : -1;
    errno = soError;
  }
  if (result != 0) {
    error = errno;
    return UniqueFd();
  }
  // The line sets the descriptor's flags itself; a socket is read and written with
  // MSG_DONTWAIT, so it stays blocking like an inherited one.
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return socketFd;
}

}  // namespace

// For "[::1]:2300" the bracket closes at index 4 and the colon is at 5, so the host is "::1" and
// the port text "2300". Without brackets the last colon divides the two.
std::optional<TcpAddress> ParseTcpAddress(std::string_view text) {
  TcpAddress address;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  if (address.host.empty() || portText.empty()) return std::nullopt;
  // from_chars stops quietly at the first character it cannot use, so "23x" would pass as 23
  // without this check.
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  // A number too big for unsigned is reported in error; one that fits, such as 70000, is caught by
  // the range test.
  if (error != std::errc() || value < 1 || value > 65535) return std::nullopt;
  address.port = static_cast<uint16_t>(value);
  return address;
}

TcpConnectResult ConnectTcp(const TcpAddress& address, int timeoutMs, const Clock& clock,
                            Waiter& waiter) {
  // The lookup and the connects share the one bound.
  const int64_t deadlineMs = clock.MonotonicMs() + timeoutMs;
  const NameLookupResult found = LookUpHost(address.host, address.port, deadlineMs, clock, waiter);
  switch (found.outcome) {
    case NameLookupResult::Outcome::Found:
      break;
    case NameLookupResult::Outcome::Unknown:
      return {UniqueFd(), kDeviceIoError};
    case NameLookupResult::Outcome::TimedOut:
      return {UniqueFd(), kDeviceTimeout};
    case NameLookupResult::Outcome::CalledOff:
      return {UniqueFd(), 0, true};
  }
  // Each failed try overwrites this, so the last one decides the result: a refusal followed by a
  // time-out is reported as a time-out.
  int error = ECONNREFUSED;
  for (const HostAddress& each : found.addresses) {
    // An address that uses up the time leaves none for the next, which is then not tried.
    if (clock.MonotonicMs() >= deadlineMs) {
      error = ETIMEDOUT;
      break;
    }
    UniqueFd fd = ConnectOne(each, deadlineMs, clock, waiter, error);
    if (fd.IsOpen()) return {std::move(fd), 0};
    // EINTR counts as a hang-up only with the flag raised; otherwise it is an ordinary failure and
    // the next address gets its turn.
    if (error == EINTR && HangupSignals::Raised()) return {UniqueFd(), 0, true};
  }
  return {UniqueFd(), error == ETIMEDOUT ? static_cast<int16_t>(kDeviceTimeout)
                                         : static_cast<int16_t>(kDeviceUnavailable)};
}

std::string TcpFailureText(int16_t errorCode) {
  switch (errorCode) {
    case kDeviceTimeout:
      return "no answer within " + std::to_string(kTcpConnectTimeoutMs / 1000) + " seconds";
    case kDeviceIoError:
      return "unknown host";
    // kDeviceUnavailable lands here, so an unreachable host reads the same as a refusal.
    default:
      return "connection refused";
  }
}

}  // namespace platform
