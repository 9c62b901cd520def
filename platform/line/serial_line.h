#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/input_source.h"

namespace platform {

inline constexpr int16_t kFossilSignature = 0x1954;

// The serial library the door kit talks to the caller through. Every read returns at once;
// a send delivers every byte in order, waiting for the line to take them.
//
// Carrier loss is latched: the line raises the latch when it finds the carrier gone while
// checking for data or sending (and on SIGHUP/SIGTERM, through HangupSignals). The session
// tests CarrierLossPending() at its polling points and handles it there, never inside a call.
class SerialLine : public InputSource {
 public:
  // `statusOrIrq`: in FOSSIL mode it receives the driver's answer (0x1954 when the line
  // opened, 0 when not); in direct mode it is read as the interrupt line (no effect here).
  // Data bits, parity and baud 0 leave the line as the BBS set it; handshake 3 means RTS/CTS
  // and XON/XOFF (XON/XOFF on serial devices only). A line that cannot be opened in direct mode
  // throws RunTimeError{kDeviceUnavailable, location}.
  virtual void CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits, int16_t parity,
                        int32_t baud, int16_t handshake, int16_t fossilMode) = 0;
  virtual void CommClose() = 0;
  // Drops received bytes not yet read.
  virtual void CommPurgeInput() = 0;
  // 1 when a received byte is waiting, else 0.
  virtual int16_t CommCharReady() = 0;
  // The next received byte; 0 when nothing has arrived.
  virtual uint8_t CommReadChar() = 0;
  // Nonzero when the carrier is absent (also raises the latch).
  virtual int16_t CommCarrierLost() = 0;
  // Sends every byte of `text`; stops early only when the carrier is lost (raising the latch).
  virtual void CommSendString(std::string_view text) = 0;
  // The same for a send the caller may stop (a screen): when the line makes it wait and the
  // caller's input is waiting, it returns false with the rest kept in the line, which the next
  // send (an empty one will do) delivers first and CommPurgeOutput drops. True when all is out.
  virtual bool CommSendUntilInput(std::string_view text) {
    CommSendString(text);
    return true;
  }
  // Drops what was sent but not yet taken by the line (a terminal line's output queue), as
  // when the caller stopped a screen; a socket keeps what it already holds.
  virtual void CommPurgeOutput() {}
  // Bytes a second at the port's speed on a serial device; 0 where the line has none (a
  // pseudo-terminal, a socket, standard output).
  virtual int32_t PortBytesPerSecond() const { return 0; }
  virtual bool IsOpen() const = 0;

  // The carrier-loss notification.
  void EnableCarrierNotification(bool enabled) { notificationEnabled_ = enabled; }
  bool CarrierNotificationEnabled() const { return notificationEnabled_; }
  // True when the latch is raised and the notification is enabled.
  bool CarrierLossPending() const { return notificationEnabled_ && CarrierLossRaised(); }
  virtual bool CarrierLossRaised() const { return carrierLossRaised_; }

  // What a send does while the line takes no bytes (held by XOFF, or a caller who stopped
  // reading): the check runs about once a second of the wait and may end the session (it
  // throws then); false gives up the rest of the send. Without one the send waits on.
  void SetSendWaitCheck(std::function<bool()> check) { sendWaitCheck_ = std::move(check); }
  // Work a send does while the line cannot take more bytes yet, before it sleeps: the
  // sysop's console draws what was sent while the line drains. True when it did some (the
  // send then looks at the line again first).
  void SetSendIdleWork(std::function<bool()> work) { sendIdleWork_ = std::move(work); }
  // How many bytes the line has taken from sends so far: a send that waits but still goes
  // on is the door's work for a slow caller, not a caller who stopped reading.
  uint64_t BytesTaken() const { return bytesTaken_; }
  // The line a drop file names for port 1 (DOOR32.SYS: an inherited descriptor, with the
  // telnet protocol for a telnet connection). Used when LINTEL_COM1 is not set.
  struct DropFileLine {
    int descriptor = -1;
    bool telnet = false;
    friend bool operator==(const DropFileLine&, const DropFileLine&) = default;
  };
  void SetDropFileLine(const DropFileLine& line) { dropFileLine_ = line; }
  const std::optional<DropFileLine>& DropFileLineSetting() const { return dropFileLine_; }
  // Which line the last CommOpen could not open, and why ("/dev/ttyS7: No such file or
  // directory"), for the sysop's log; empty when it opened.
  const std::string& OpenFailure() const { return openFailure_; }

 protected:
  void RaiseCarrierLoss() { carrierLossRaised_ = true; }
  void SetOpenFailure(std::string text) { openFailure_ = std::move(text); }
  void NoteBytesTaken(size_t count) { bytesTaken_ += count; }
  // True: wait on.
  bool RunSendWaitCheck() { return !sendWaitCheck_ || sendWaitCheck_(); }
  bool RunSendIdleWork() { return sendIdleWork_ && sendIdleWork_(); }

 private:
  std::function<bool()> sendWaitCheck_;
  std::function<bool()> sendIdleWork_;
  bool notificationEnabled_ = false;
  bool carrierLossRaised_ = false;
  uint64_t bytesTaken_ = 0;
  std::optional<DropFileLine> dropFileLine_;
  std::string openFailure_;
};

class Environment;

// Where port n is reached: the setting LINTEL_COM<n> (a device path, "stdio", "fd:<k>" or
// "tcp:<host>:<port>"), else the drop file's line for port 1, else /dev/ttyS<n-1>. `telnet`:
// the line carries a telnet stream (LINTEL_TELNET=1 on fd: and tcp: lines; a drop file's
// telnet line unless LINTEL_TELNET=0).
struct LineAddress {
  enum class Kind { Device, Stdio, Descriptor, Tcp };
  Kind kind = Kind::Device;
  std::string devicePath;  // Kind::Device
  int descriptor = -1;     // Kind::Descriptor
  std::string host;        // Kind::Tcp; empty when the setting could not be read
  uint16_t tcpPort = 0;    // Kind::Tcp
  bool telnet = false;
  friend bool operator==(const LineAddress&, const LineAddress&) = default;
};
LineAddress LineAddressForPort(int16_t port, const Environment& environment,
                               const std::optional<SerialLine::DropFileLine>& dropFileLine = {});
// The line as a sysop names it: the device path, "stdio", "fd:<k>" or "tcp:<host>:<port>".
std::string LineAddressText(const LineAddress& address);

}  // namespace platform
