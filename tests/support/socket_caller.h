#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

class TestTerminal;

// The caller's end of a socket, shown on a test terminal: what the door sends goes to the
// screen (with `telnet`, its commands are taken out and kept, 255 255 is 255), what the
// terminal sends goes back (with `telnet`, 255 doubled and CR as CR NUL).
class SocketCaller {
 public:
  static constexpr int kWaitMs = 40000;

  SocketCaller(int socketFd, TestTerminal& terminal, bool telnet);
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // Raw bytes on the wire, as a telnet client sends its commands.
  void SendRaw(std::string_view bytes) { SendAll(bytes); }
  // Moves what is there both ways and lets the terminal take it in.
  void Pump();
  bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
  // The terminal types `keys`; what the door shows from now on is Since().
  void Type(std::string_view keys);
  // Pumps until Since() holds `text` `times` times.
  bool Gets(std::string_view text, size_t times = 1);
  std::string Since() const { return data_.substr(std::min(mark_, data_.size())); }
  // The door's telnet commands, in the order they came.
  const std::string& Commands() const { return commands_; }
  // Called with each negotiation (IAC, command, option) the door sends, as it comes.
  void OnNegotiation(std::function<void(std::string_view)> handler) {
    onNegotiation_ = std::move(handler);
  }
  bool Closed() const { return closed_; }

 private:
  void SendAll(std::string_view bytes);
  void SendFromTerminal(std::string_view bytes);
  void TakeFromDoor(std::string_view bytes);
  void TakeCommand();

  int socket_;
  int slave_ = -1;
  TestTerminal& terminal_;
  bool telnet_;
  std::string pending_;
  std::string commands_;
  std::string data_;
  size_t mark_ = 0;
  bool closed_ = false;
  std::function<void(std::string_view)> onNegotiation_;
};

}  // namespace testsupport
