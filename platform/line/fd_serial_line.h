#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/caller_stream.h"
#include "platform/line/serial_line.h"
#include "platform/unique_fd.h"
#include "platform/waiter.h"

namespace platform {

class Environment;

// The serial line over a file descriptor: a tty device (a serial port, a pseudo-terminal),
// the door's standard input and output, or an inherited descriptor such as a connected
// socket, as LineAddressForPort says.
//
// A tty is put in raw mode. Its speed, character format, CLOCAL and HUPCL stay as the BBS set
// them (the door passes 0 for data bits, parity and baud; a standard baud rate or 5-8 data bits
// would be applied, parity never is); handshake bit 1 is RTS/CTS, bit 0 XON/XOFF, which only a
// serial device reached by its path or descriptor gets (one whose driver answers TIOCMGET or
// TIOCGSERIAL: not a pseudo-terminal, a console, a socket or a stdio line). Reads never block;
// sends wait for a writable line, and while a line takes no bytes for a second they run the
// send-wait check (SerialLine::SetSendWaitCheck), which may end the call or give up the send.
// A send's wait for the line, and a tcp: line's connect, sleep in `waiter` by `clock` (the
// host's give the hang-up signals a wake-up of their own, tests may drive them with the
// manual ones). A hang-up on any kind of line is carrier loss; so is a missing DCD where the device
// has modem lines, and SIGHUP or SIGTERM while HangupSignals is installed (which also keeps a send
// to a line that went away from ending the program with SIGPIPE).
//
// CommClose neither gives the descriptors' settings back nor closes a device: the session
// closes and re-opens the line while the caller is idle, and in between the line stays raw
// (a cooked tty would echo the caller's keys and make Ctrl-C a signal), and the last close of
// a serial port with HUPCL set would drop DTR and hang up the caller. A re-open of the same
// line takes it up again; the BBS's settings come back, and a device the line opened is
// closed, when another line is opened or the line object goes at the end of the program.
// Standard input and output and inherited descriptors are never closed. A tcp: line
// connects once and keeps its socket the same way.
//
// Between the kit and the descriptor sits the caller's stream: the telnet protocol and the
// caller's character set (LineAddress::telnet, LINTEL_CALLER_CHARSET).
class FdSerialLine final : public SerialLine {
 public:
  FdSerialLine(const Environment& environment, const Clock& clock, Waiter& waiter);
  ~FdSerialLine() override;
  FdSerialLine(const FdSerialLine&) = delete;
  FdSerialLine& operator=(const FdSerialLine&) = delete;

  void CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits, int16_t parity, int32_t baud,
                int16_t handshake, int16_t fossilMode) override;
  void CommClose() override;
  void CommPurgeInput() override;
  int16_t CommCharReady() override;
  uint8_t CommReadChar() override;
  int16_t CommCarrierLost() override;
  bool CommSendUntilInput(std::string_view text) override;
  void CommPurgeOutput() override;
  int32_t PortBytesPerSecond() const override;
  short HangupEvents() const override;
  void CommSendString(std::string_view text) override;
  bool IsOpen() const override { return open_; }

  // The latch, or a hang-up signal caught by HangupSignals.
  bool CarrierLossRaised() const override;

  // InputSource: the line's read descriptor while it is open and has not hung up.
  int PollDescriptor() const override;
  bool HasPendingInput() const override;
  void OnReadable() override;
  void OnHangup() override;
  // The write descriptor, for a send's wait.
  int OutputDescriptor() const override;
  void OnWritable() override { writable_ = true; }

  // The telnet client's window size and terminal type, when the line speaks telnet.
  const TelnetProtocol* Telnet() const { return stream_.Telnet(); }

 private:
  // How a descriptor was before the line took it, to give it back that way.
  struct SavedDescriptor {
    int fd = -1;
    int statusFlags = -1;  // -1: left unchanged
    int noDelay = -1;      // a TCP socket's TCP_NODELAY; -1: no TCP socket
    bool termiosSaved = false;
    termios original{};
  };

  bool TakeDescriptors(const LineAddress& address);
  bool Prepare(int fd, bool isSocket, int16_t dataBits, int32_t baud, int16_t handshake,
               bool xonXoffAllowed);
  bool IsSaved(int fd) const;
  void GiveBackDescriptors();
  // Gives the held line its settings back and closes a device it opened.
  void ReleaseLine();
  void CloseKeptDevice();
  bool TakeTcpConnection(const LineAddress& address);
  void ReadAvailable();
  void CheckModemCarrier();
  // Sends the backlog; with `stopOnInput`, stops where the line makes it wait while the
  // caller's input waits (false, the rest kept).
  bool SendBacklog(bool stopOnInput);
  bool CallerInputWaiting();
  bool WaitWritable(bool wakeOnInput);
  void MarkHungUp();
  size_t Buffered() const { return input_.size() - inputPos_; }

  const Environment& environment_;
  const Clock& clock_;
  Waiter& waiter_;
  bool open_ = false;
  bool hungUp_ = false;
  int readFd_ = -1;
  int writeFd_ = -1;
  bool readIsSocket_ = false;
  bool writeIsSocket_ = false;
  bool modemLines_ = false;
  std::vector<SavedDescriptor> saved_;
  // The line the descriptors belong to, from its first open until it is released.
  std::optional<LineAddress> heldAddress_;
  // The last send gave up on a line that took no bytes.
  bool sendHeld_ = false;
  // A send waits for the line: what the caller sends meanwhile stays unread (OnReadable).
  bool waitingToSend_ = false;
  // The send's wait saw the line take bytes again.
  bool writable_ = false;
  // A device the line opened itself, kept across CommClose (see above).
  UniqueFd deviceFd_;
  std::string devicePath_;
  std::string input_;
  size_t inputPos_ = 0;
  // Wire bytes of a send the caller's input interrupted, not yet written.
  std::string backlog_;
  CallerStream stream_;
  // The connection a tcp: line made, kept across CommClose.
  UniqueFd tcpFd_;
  std::string tcpTarget_;
};

}  // namespace platform
