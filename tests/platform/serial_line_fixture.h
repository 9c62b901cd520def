#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/fd_serial_line.h"
#include "tests/platform/system_line_waits.h"

namespace platform {

constexpr int64_t kGenerousMs = 10'000;

// Every byte value, 0 to 255, in order.
std::string AllBytes();

// Writes all of `bytes` to a blocking descriptor.
void WriteAll(int fd, std::string_view bytes);

// Reads until `size` bytes came or nothing came for `timeoutMs`.
std::string ReadFrom(int fd, size_t size, int timeoutMs = kGenerousMs);

// What the door reads from the line: `size` bytes, waiting in the real wait.
std::string ReceiveFromLine(FdSerialLine& line, size_t size);

bool SameMode(const termios& a, const termios& b);
termios ModeOf(int fd);

// The two ends of a caller's connection: the line's end is what LINTEL_COM1 names (a
// pseudo-terminal's slave, a socket given as an inherited descriptor), the caller's end is
// the master or the peer. The test keeps its own descriptor of the line's end.
enum class LineKind { PseudoTerminal, Socket };

class Connection {
 public:
  explicit Connection(LineKind kind);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& Setting() const { return setting_; }
  int CallerFd() const { return callerFd_; }
  int LineFd() const { return lineFd_; }
  // The caller goes: the master or the peer closes.
  void HangUp();
  void CloseLineEnd();

 private:
  int callerFd_ = -1;
  int lineFd_ = -1;
  std::string setting_;
};

const char* KindName(LineKind kind);

int16_t OpenFossil(FdSerialLine& line, int16_t handshake = 3, int16_t port = 1);

}  // namespace platform
