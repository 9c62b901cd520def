/*
 * Sets up both ends of a caller's connection inside one process and moves bytes across it. A
 * Connection creates the descriptor pair and the setting text that a test puts in its environment,
 * from which OpenFossil opens the line. WriteAll and ReadFrom then act as the caller on the raw
 * descriptor, while ReceiveFromLine takes bytes through the line itself. Waits are bounded, so a
 * silent line gives a short result instead of a hang.
 */
#include "tests/platform/serial_line_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/waiter.h"

namespace platform {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    // A fatal assertion returns from this helper only, which must therefore be void; the calling
    // test carries on with the failure recorded.
    ASSERT_GT(count, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<size_t>(count));
  }
}

std::string ReadFrom(int fd, size_t size, int timeoutMs) {
  std::string received;
  char chunk[4096];
  while (received.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    // Capped so that later bytes stay queued for the next call: with size 6 and 4 received, it
    // asks for 2.
    ssize_t count = read(fd, chunk, std::min(sizeof chunk, size - received.size()));
    if (count <= 0) break;
    received.append(chunk, static_cast<size_t>(count));
  }
  return received;
}

std::string ReceiveFromLine(FdSerialLine& line, size_t size) {
  SystemClock clock;
  PollWaiter waiter(clock);
  const int64_t deadline = clock.MonotonicMs() + kGenerousMs;
  std::string received;
  while (true) {
    // CommCharReady first: a received NUL reads as 0 too.
    while (received.size() < size && line.CommCharReady() != 0) {
      received.push_back(static_cast<char>(line.CommReadChar()));
    }
    if (received.size() >= size || clock.MonotonicMs() >= deadline) return received;
    waiter.WaitUntil(deadline, {Watch{&line, true}});
  }
}

bool SameMode(const termios& a, const termios& b) {
  // Compared by field because padding in the struct could differ between equal modes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios ModeOf(int fd) {
  termios mode{};
  EXPECT_EQ(tcgetattr(fd, &mode), 0) << std::strerror(errno);
  return mode;
}

Connection::Connection(LineKind kind) {
  if (kind == LineKind::PseudoTerminal) {
    char name[256] = {};
    if (openpty(&callerFd_, &lineFd_, name, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // openpty takes no close-on-exec flag, so it is set afterwards; socketpair takes it at
    // creation.
    fcntl(callerFd_, F_SETFD, FD_CLOEXEC);
    fcntl(lineFd_, F_SETFD, FD_CLOEXEC);
    setting_ = name;
  } else {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    lineFd_ = fds[0];
    callerFd_ = fds[1];
    setting_ = "fd:" + std::to_string(lineFd_);
  }
}

Connection::~Connection() {
  HangUp();
  CloseLineEnd();
}

void Connection::HangUp() {
  if (callerFd_ >= 0) close(callerFd_);
  // Forgetting the number keeps the destructor from closing it again after an explicit call, when
  // it might belong to another descriptor.
  callerFd_ = -1;
}

void Connection::CloseLineEnd() {
  if (lineFd_ >= 0) close(lineFd_);
  lineFd_ = -1;
}

const char* KindName(LineKind kind) {
  return kind == LineKind::PseudoTerminal ? "pseudo-terminal" : "socket";
}

int16_t OpenFossil(FdSerialLine& line, int16_t handshake, int16_t port) {
  int16_t status = 0;
  // Zero data bits and baud leave the speed as the tty has it; the final 1 asks for FOSSIL mode,
  // which answers through status.
  line.CommOpen(port, status, 0, 0, 0, handshake, 1);
  return status;
}

}  // namespace platform
