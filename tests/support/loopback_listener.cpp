/*
 * Gives tests a TCP connection within the machine. The constructor binds and listens, and port()
 * then tells where ConnectToLoopback() or a program under test can connect. The kernel completes a
 * connection while it waits in the backlog, so one thread can connect first and call Accept()
 * afterwards.
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

LoopbackListener::LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // Port 0 lets the kernel pick a free port, so listeners don't collide; getsockname then reads
  // back which one it was.
  sockaddr_in address = Loopback(0);
  EXPECT_EQ(bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd_.Get(), 4), 0);
  socklen_t size = sizeof address;
  getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
}

int LoopbackListener::Accept(bool inherit, int timeoutMs) {
  pollfd readable{fd_.Get(), POLLIN, 0};
  if (poll(&readable, 1, timeoutMs) <= 0) return -1;
  // The descriptor is returned bare, so closing it falls to the caller.
  return accept4(fd_.Get(), nullptr, nullptr, inherit ? 0 : SOCK_CLOEXEC);
}

bool LoopbackListener::Waiting() const {
  pollfd readable{fd_.Get(), POLLIN, 0};
  // A zero timeout only looks: the connection stays queued for Accept().
  return poll(&readable, 1, 0) > 0;
}

int ConnectToLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace testsupport
