/*
 * Relays bytes between a socket and the slave side of a terminal's pty, one Pump at a time. Socket
 * bytes pass through TakeFromDoor, which gathers the text in data_ and writes it to the slave, so
 * the terminal reads it like a program's output. Keys take the reverse path: Type queues them at
 * the terminal, and a later Pump reads them from the slave and sends them on. Nothing runs in the
 * background, so waits such as Gets must keep pumping.
 */
#include "tests/support/socket_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "tests/support/test_terminal.h"

namespace testsupport {

namespace {

constexpr char kIac = '\xff';

// Overlapping matches count, since the search resumes one character on: "aa" is found twice in
// "aaa".
size_t Occurrences(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

SocketCaller::SocketCaller(int socketFd, TestTerminal& terminal, bool telnet)
    : socket_(socketFd), terminal_(terminal), telnet_(telnet) {
  // Opened before the terminal drops its own slave descriptor, so the pty's slave side never goes
  // without an open descriptor in between.
  slave_ = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  tcgetattr(slave_, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave_, TCSANOW, &mode);
  terminal.CloseSlave();
}

SocketCaller::~SocketCaller() {
  if (socket_ >= 0) close(socket_);
  if (slave_ >= 0) close(slave_);
}

void SocketCaller::Pump() {
  pollfd fds[2] = {{socket_, POLLIN, 0}, {slave_, POLLIN, 0}};
  poll(fds, 2, 20);
  char chunk[4096];
  // A hang-up is read too: recv then returns 0 once the data is used up, which sets closed_.
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    ssize_t n = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0) closed_ = true;
    if (n > 0) TakeFromDoor(std::string_view(chunk, static_cast<size_t>(n)));
  }
  if (fds[1].revents & POLLIN) {
    ssize_t n = read(slave_, chunk, sizeof chunk);
    if (n > 0) SendFromTerminal(std::string_view(chunk, static_cast<size_t>(n)));
  }
  terminal_.Pump(5);
}

bool SocketCaller::PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump();
  }
  return true;
}

void SocketCaller::Type(std::string_view keys) {
  // Marked before sending, so that a reply can't fall before the mark.
  mark_ = data_.size();
  terminal_.Send(keys);
}

bool SocketCaller::Gets(std::string_view text, size_t times) {
  return PumpUntil([&] { return Occurrences(Since(), text) >= times; });
}

void SocketCaller::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void SocketCaller::SendFromTerminal(std::string_view bytes) {
  if (!telnet_) return SendAll(bytes);
  std::string wire;
  for (char c : bytes) {
    wire += c;
    // Bytes 255 13 go out as 255 255 13 0.
    if (c == kIac) wire += kIac;
    if (c == '\r') wire += '\0';
  }
  SendAll(wire);
}

void SocketCaller::TakeCommand() {
  commands_ += pending_;
  const std::string command = std::move(pending_);
  // Emptied before the handler runs; commands of other lengths are recorded without a call.
  pending_.clear();
  if (command.size() == 3 && onNegotiation_) onNegotiation_(command);
}

// Just enough of the client's side to take the door's commands out of what it shows.
void SocketCaller::TakeFromDoor(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    if (!telnet_) {
      shown += c;
      continue;
    }
    // pending_ outlives the call, so a command split over two reads is still recognised. 255 251 1
    // ends at its third byte, 255 241 at its second, and 255 250 runs on until 255 240.
    if (!pending_.empty()) {
      pending_ += c;
      const unsigned char second = static_cast<unsigned char>(pending_[1]);
      if (pending_.size() == 2 && second == 0xFF) {
        shown += kIac;
        pending_.clear();
      } else if (second >= 0xFB && pending_.size() == 3) {
        TakeCommand();
      } else if (second == 0xFA && pending_.size() > 3 && pending_.ends_with("\xff\xf0")) {
        TakeCommand();
      } else if (pending_.size() == 2 && second < 0xFA) {
        TakeCommand();
      }
      continue;
    }
    if (c == kIac) {
      pending_ += c;
      continue;
    }
    shown += c;
  }
  data_ += shown;
  if (!shown.empty() && write(slave_, shown.data(), shown.size()) < 0) return;
}

}  // namespace testsupport
