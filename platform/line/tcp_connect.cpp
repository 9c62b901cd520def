#include "platform/line/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>

#include "platform/run_time_error.h"

namespace platform {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One address: the connected socket, or none with `error` set to the errno value.
UniqueFd ConnectOne(const addrinfo& address, int64_t deadlineMs, int& error) {
  UniqueFd socketFd(socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
  const int fd = socketFd.Get();
  if (fd < 0) {
    error = errno;
    return socketFd;
  }
  int result = connect(fd, address.ai_addr, address.ai_addrlen);
  if (result != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      int64_t left = deadlineMs - NowMs();
      ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      error = ETIMEDOUT;
      return UniqueFd();
    }
    int soError = 0;
    socklen_t size = sizeof soError;
    if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) != 0) soError = errno;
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
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  unsigned value = 0;
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  if (error != std::errc() || value < 1 || value > 65535) return std::nullopt;
  address.port = static_cast<uint16_t>(value);
  return address;
}

TcpConnectResult ConnectTcp(const TcpAddress& address, int timeoutMs) {
  const int64_t deadlineMs = NowMs() + timeoutMs;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
    return {UniqueFd(), kDeviceIoError};
  }
  int error = ECONNREFUSED;
  UniqueFd fd;
  for (addrinfo* each = found; each != nullptr && !fd.IsOpen(); each = each->ai_next) {
    if (NowMs() >= deadlineMs) {
      error = ETIMEDOUT;
      break;
    }
    fd = ConnectOne(*each, deadlineMs, error);
  }
  freeaddrinfo(found);
  if (fd.IsOpen()) return {std::move(fd), 0};
  return {UniqueFd(), error == ETIMEDOUT ? static_cast<int16_t>(kDeviceTimeout)
                                         : static_cast<int16_t>(kDeviceUnavailable)};
}

std::string TcpFailureText(int16_t errorCode) {
  switch (errorCode) {
    case kDeviceTimeout:
      return "no answer within " + std::to_string(kTcpConnectTimeoutMs / 1000) + " seconds";
    case kDeviceIoError:
      return "unknown host";
    default:
      return "connection refused";
  }
}

}  // namespace platform
