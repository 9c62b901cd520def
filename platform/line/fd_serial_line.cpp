#include "platform/line/fd_serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/line/hangup_signals.h"
#include "platform/line/tcp_connect.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

constexpr int16_t kFirstPort = 1;
constexpr int16_t kLastPort = 15;
// Bytes received but not yet read that the line holds before it leaves the rest in the kernel.
constexpr size_t kInputLimit = 64 * 1024;
// While a send waits for a line that takes no bytes, how often it looks at DCD again and
// runs the session's checks.
constexpr int kSendRecheckMs = 1000;
// A socket's peer that closed its side (Linux reports it apart from POLLHUP).
#ifdef POLLRDHUP
constexpr short kPeerClosed = POLLRDHUP;
#else
constexpr short kPeerClosed = 0;
#endif

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsSocket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

void SetTcpNoDelay(int fd, int value) {
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// TCP_NODELAY of a TCP socket, or -1 for any other descriptor.
int TcpNoDelay(int fd) {
  int value = 0;
  socklen_t size = sizeof value;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) == 0 ? value : -1;
}

bool IsValidDescriptor(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFL) != -1;
}

struct Rate {
  int32_t baud;
  speed_t speed;
};
constexpr Rate kRates[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

speed_t SpeedForBaud(int32_t baud) {
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) return rate.speed;
  }
  return B0;
}

int32_t BaudOf(speed_t speed) {
  for (const Rate& rate : kRates) {
    if (rate.speed == speed) return rate.baud;
  }
  return 0;
}

// A serial port, a USB serial adapter or a modem: its driver answers the modem-line or the
// serial-port query. Pseudo-terminals and consoles answer neither (ENOTTY).
bool IsSerialDevice(int fd) {
  int bits = 0;
  serial_struct port{};
  return ioctl(fd, TIOCMGET, &bits) == 0 || ioctl(fd, TIOCGSERIAL, &port) == 0;
}

// Raw mode: every byte passes unchanged both ways and no byte is a control for the tty,
// except XON/XOFF when that handshake is asked for (bit 0 of `handshake`; bit 1 is RTS/CTS)
// and `xonXoff` allows it.
// The speed, the character format and the modem-control flags (CLOCAL, HUPCL) stay as the
// BBS set them; only a standard baud rate or a character size of 5-8 bits that the door
// names changes them (the door passes 0 for both). Parity always stays as set.
void MakeRaw(termios& mode, int16_t dataBits, int32_t baud, int16_t handshake, bool xonXoff) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY);
#ifdef IUCLC
  mode.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag |= CREAD;
  // VMIN 1: a non-blocking read with nothing there fails with EAGAIN; with VMIN 0 it would
  // return 0, which is how a hang-up reads, and poll() would report input all the time.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;

  if ((handshake & 1) && xonXoff) {
    mode.c_iflag |= IXON | IXOFF;
    mode.c_cc[VSTART] = 0x11;
    mode.c_cc[VSTOP] = 0x13;
  }
  if (handshake & 2) {
    mode.c_cflag |= CRTSCTS;
  } else {
    mode.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  }

  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (dataBits >= 5 && dataBits <= 8) {
    mode.c_cflag = (mode.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[dataBits - 5];
  }
  if (speed_t speed = SpeedForBaud(baud); speed != B0) {
    cfsetispeed(&mode, speed);
    cfsetospeed(&mode, speed);
  }
}

}  // namespace

LineAddress LineAddressForPort(int16_t port, const Environment& environment,
                               const std::optional<SerialLine::DropFileLine>& dropFileLine) {
  LineAddress address;
  if (port < kFirstPort || port > kLastPort) return address;  // no device: cannot be opened
  const std::string telnetSetting = environment.GetOrEmpty("LINTEL_TELNET");
  std::optional<std::string> setting = environment.Get("LINTEL_COM" + std::to_string(port));
  if (!setting || setting->empty()) {
    if (port == 1 && dropFileLine) {
      address.kind = LineAddress::Kind::Descriptor;
      address.descriptor = dropFileLine->descriptor;
      address.telnet = dropFileLine->telnet ? telnetSetting != "0" : telnetSetting == "1";
      return address;
    }
    address.devicePath = "/dev/ttyS" + std::to_string(port - 1);
    return address;
  }
  const std::string& value = *setting;
  if (EqualsIgnoringCase(value, "stdio")) {
    address.kind = LineAddress::Kind::Stdio;
    address.telnet = telnetSetting == "1";
    return address;
  }
  if (value.size() >= 4 && EqualsIgnoringCase(std::string_view(value).substr(0, 4), "tcp:")) {
    address.kind = LineAddress::Kind::Tcp;
    if (std::optional<TcpAddress> tcp = ParseTcpAddress(std::string_view(value).substr(4))) {
      address.host = tcp->host;
      address.tcpPort = tcp->port;
    }
    address.telnet = telnetSetting == "1";
    return address;
  }
  if (value.size() >= 3 && EqualsIgnoringCase(std::string_view(value).substr(0, 3), "fd:")) {
    address.kind = LineAddress::Kind::Descriptor;
    const char* first = value.data() + 3;
    const char* last = value.data() + value.size();
    int descriptor = -1;
    auto [end, error] = std::from_chars(first, last, descriptor);
    bool valid = first != last && std::isdigit(static_cast<unsigned char>(*first)) &&
                 error == std::errc() && end == last;
    address.descriptor = valid ? descriptor : -1;
    address.telnet = telnetSetting == "1";
    return address;
  }
  address.devicePath = value;
  return address;
}

std::string LineAddressText(const LineAddress& address) {
  switch (address.kind) {
    case LineAddress::Kind::Stdio:
      return "stdio";
    case LineAddress::Kind::Descriptor:
      return "fd:" + std::to_string(address.descriptor);
    case LineAddress::Kind::Tcp:
      return "tcp:" + address.host + ":" + std::to_string(address.tcpPort);
    case LineAddress::Kind::Device:
      break;
  }
  return address.devicePath;
}

FdSerialLine::FdSerialLine(const Environment& environment, const Clock& clock, Waiter& waiter)
    : environment_(environment), clock_(clock), waiter_(waiter) {}

FdSerialLine::~FdSerialLine() {
  CommClose();
  ReleaseLine();
}

void FdSerialLine::CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits,
                            int16_t /*parity: kept as set*/, int32_t baud, int16_t handshake,
                            int16_t fossilMode) {
  CommClose();
  bool opened = false;
  std::optional<LineAddress> address;
  if (port >= kFirstPort && port <= kLastPort) {
    address = LineAddressForPort(port, environment_, DropFileLineSetting());
  }
  // Another line than the one held: the held one gets the BBS's settings back first.
  if (heldAddress_ && (!address || !(*heldAddress_ == *address))) ReleaseLine();
  SetOpenFailure("");
  int openError = 0;
  if (address) {
    errno = 0;
    opened = TakeDescriptors(*address);
    if (!opened) openError = errno != 0 ? errno : EBADF;
    if (opened) {
      heldAddress_ = address;
      stream_.Configure(address->telnet, CallerCharsetSetting(environment_));
    }
  }
  // A connect-back the BBS called off before it was made: the call ends as on a dropped
  // carrier.
  const bool calledOff = opened && readFd_ < 0;
  if (calledOff) {
    open_ = true;
    MarkHungUp();
  } else if (opened) {
    for (int fd : {readFd_, writeFd_}) {
      if (IsSaved(fd)) continue;
      SavedDescriptor state;
      state.fd = fd;
      state.statusFlags = fcntl(fd, F_GETFL);
      state.termiosSaved = isatty(fd) && tcgetattr(fd, &state.original) == 0;
      state.noDelay = TcpNoDelay(fd);
      saved_.push_back(state);
    }
    // XON/XOFF is a handshake of serial lines only; on a stdio line it would let one Ctrl-S
    // from the caller stop the door's output.
    const bool xonXoffAllowed = address->kind != LineAddress::Kind::Stdio;
    for (const SavedDescriptor& state : saved_) {
      bool isSocket = state.fd == readFd_ ? readIsSocket_ : writeIsSocket_;
      // What the door sends goes out at once: otherwise the last bytes of a screen can wait
      // for the caller's acknowledgement of the bytes before them, which a caller's system
      // may delay by 40-200 ms.
      if (state.noDelay == 0) SetTcpNoDelay(state.fd, 1);
      if (!Prepare(state.fd, isSocket, dataBits, baud, handshake, xonXoffAllowed)) {
        if (opened) openError = errno;
        opened = false;
      }
    }
    if (!opened) GiveBackDescriptors();
  }
  if (opened && !calledOff) {
    int bits = 0;
    modemLines_ = isatty(readFd_) && ioctl(readFd_, TIOCMGET, &bits) == 0;
    hungUp_ = false;
    sendHeld_ = false;
    open_ = true;
    // The door's telnet offers go out once, as the line is first taken.
    if (stream_.HasReplies()) CommSendString({});
  }

  const std::string line = address ? LineAddressText(*address) : "COM" + std::to_string(port);
  if (!opened) {
    SetOpenFailure(line + ": " + (address ? std::strerror(openError) : "no such port"));
  }
  if (fossilMode != 0) {
    statusOrIrq = opened ? kFossilSignature : 0;
  } else if (!opened) {
    // Direct mode: statusOrIrq is the interrupt line, which the kernel owns here.
    throw RunTimeError{kDeviceUnavailable, location::kCommOpen, line};
  }
}

bool FdSerialLine::IsSaved(int fd) const {
  for (const SavedDescriptor& state : saved_) {
    if (state.fd == fd) return true;
  }
  return false;
}

bool FdSerialLine::TakeDescriptors(const LineAddress& address) {
  switch (address.kind) {
    case LineAddress::Kind::Stdio:
      if (!IsValidDescriptor(STDIN_FILENO) || !IsValidDescriptor(STDOUT_FILENO)) return false;
      readFd_ = STDIN_FILENO;
      writeFd_ = STDOUT_FILENO;
      break;
    case LineAddress::Kind::Descriptor:
      if (!IsValidDescriptor(address.descriptor)) return false;
      readFd_ = writeFd_ = address.descriptor;
      break;
    case LineAddress::Kind::Device:
      if (address.devicePath.empty()) return false;
      if (!deviceFd_.IsOpen() || devicePath_ != address.devicePath) {
        CloseKeptDevice();
        UniqueFd fd(open(address.devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.IsOpen()) return false;
        deviceFd_ = std::move(fd);
        devicePath_ = address.devicePath;
      }
      readFd_ = writeFd_ = deviceFd_.Get();
      break;
    case LineAddress::Kind::Tcp:
      if (!TakeTcpConnection(address)) return false;
      readFd_ = writeFd_ = tcpFd_.Get();
      break;
  }
  readIsSocket_ = IsSocket(readFd_);
  writeIsSocket_ = IsSocket(writeFd_);
  return true;
}

bool FdSerialLine::Prepare(int fd, bool isSocket, int16_t dataBits, int32_t baud, int16_t handshake,
                           bool xonXoffAllowed) {
  // Sockets are read and written with MSG_DONTWAIT, so their shared flags stay untouched.
  if (!isSocket) {
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) return false;
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return false;
  }
  if (isatty(fd)) {
    termios mode{};
    if (tcgetattr(fd, &mode) != 0) return false;
    MakeRaw(mode, dataBits, baud, handshake, xonXoffAllowed && IsSerialDevice(fd));
    if (tcsetattr(fd, TCSANOW, &mode) != 0) return false;
  }
  return true;
}

// A BBS that cannot be reached is an error of its own in every mode: the FOSSIL answer
// would end the call as if it had been made, writing the drop file back.
bool FdSerialLine::TakeTcpConnection(const LineAddress& address) {
  const std::string target = address.host + ":" + std::to_string(address.tcpPort);
  if (tcpFd_.IsOpen() && tcpTarget_ == target) return true;
  tcpFd_.Reset();
  tcpTarget_.clear();
  if (address.host.empty()) throw RunTimeError{kBadFileName, location::kTcpConnect, "tcp:"};
  TcpConnectResult connection =
      ConnectTcp({address.host, address.tcpPort}, kTcpConnectTimeoutMs, clock_, waiter_);
  // Called off by the BBS (SIGHUP, SIGTERM): no connection, and a line that hung up.
  if (connection.calledOff) return true;
  if (!connection.fd.IsOpen()) {
    throw RunTimeError{connection.errorCode, location::kTcpConnect, LineAddressText(address)};
  }
  tcpFd_ = std::move(connection.fd);
  tcpTarget_ = target;
  return true;
}

void FdSerialLine::GiveBackDescriptors() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    // A line that hung up refuses this with EIO; there is nothing left to give back then.
    if (it->termiosSaved) tcsetattr(it->fd, TCSANOW, &it->original);
    if (it->statusFlags != -1) fcntl(it->fd, F_SETFL, it->statusFlags);
    if (it->noDelay == 0) SetTcpNoDelay(it->fd, 0);
  }
  saved_.clear();
  readFd_ = writeFd_ = -1;
}

void FdSerialLine::CommClose() {
  if (!open_) return;
  // The descriptors stay as the line set them until ReleaseLine: during the idle-time
  // re-open a key is neither echoed by the tty nor turned into a signal, and what the line
  // has taken in but not handed on yet stays for the re-open.
  open_ = false;
  modemLines_ = false;
}

void FdSerialLine::ReleaseLine() {
  // What a held or hung-up line never took is dropped, so the close does not wait for it.
  if (sendHeld_ || hungUp_) {
    for (const SavedDescriptor& state : saved_) {
      if (state.fd == writeFd_ && isatty(state.fd)) tcflush(state.fd, TCOFLUSH);
    }
  }
  GiveBackDescriptors();
  CloseKeptDevice();
  heldAddress_.reset();
  sendHeld_ = false;
  input_.clear();
  inputPos_ = 0;
}

void FdSerialLine::CloseKeptDevice() {
  deviceFd_.Reset();
  devicePath_.clear();
}

void FdSerialLine::MarkHungUp() {
  hungUp_ = true;
  RaiseCarrierLoss();
}

void FdSerialLine::ReadAvailable() {
  if (!open_ || hungUp_) return;
  if (inputPos_ == input_.size()) {
    input_.clear();
    inputPos_ = 0;
  }
  char chunk[4096];
  while (Buffered() < kInputLimit) {
    // The caller's stream never makes more keys than it has bytes, so a read of no more than
    // the room left keeps the keys within the bound.
    const size_t room = std::min(sizeof chunk, kInputLimit - Buffered());
    ssize_t count =
        readIsSocket_ ? recv(readFd_, chunk, room, MSG_DONTWAIT) : read(readFd_, chunk, room);
    if (count > 0) {
      stream_.Incoming(std::string_view(chunk, static_cast<size_t>(count)), input_);
      // Telnet answers go out at once: a client waits for them before it sends more.
      if (stream_.HasReplies()) CommSendString({});
      if (static_cast<size_t>(count) < room) return;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of input (a pseudo-terminal's master or a socket's peer closed) or EIO,
    // ECONNRESET and the like: the caller is gone.
    MarkHungUp();
    return;
  }
}

void FdSerialLine::CheckModemCarrier() {
  if (!modemLines_ || hungUp_) return;
  int bits = 0;
  if (ioctl(readFd_, TIOCMGET, &bits) != 0) {
    if (errno == EIO) MarkHungUp();
    return;
  }
  if (!(bits & TIOCM_CAR)) MarkHungUp();
}

void FdSerialLine::CommPurgeInput() {
  if (!open_) return;
  input_.clear();
  inputPos_ = 0;
  if (hungUp_) return;
  if (isatty(readFd_)) tcflush(readFd_, TCIFLUSH);
  // What is not in a tty's queue (a socket's, a pipe's) is read and dropped; a caller who
  // keeps sending cannot hold the purge longer than one buffer's worth.
  ReadAvailable();
  input_.clear();
  inputPos_ = 0;
}

int16_t FdSerialLine::CommCharReady() {
  if (!open_) return 0;
  CheckModemCarrier();
  if (Buffered() == 0) ReadAvailable();
  return Buffered() > 0 ? 1 : 0;
}

uint8_t FdSerialLine::CommReadChar() {
  if (CommCharReady() == 0) return 0;
  return static_cast<uint8_t>(input_[inputPos_++]);
}

int16_t FdSerialLine::CommCarrierLost() {
  if (!open_) return 1;
  if (HangupSignals::Raised()) RaiseCarrierLoss();
  CheckModemCarrier();
  if (!hungUp_) {
    pollfd fds[2] = {{readFd_, static_cast<short>(readIsSocket_ ? kPeerClosed : 0), 0},
                     {writeFd_, static_cast<short>(writeIsSocket_ ? kPeerClosed : 0), 0}};
    nfds_t count = readFd_ == writeFd_ ? 1 : 2;
    int ready;
    do {
      ready = poll(fds, count, 0);
    } while (ready < 0 && errno == EINTR);
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL | kPeerClosed)) MarkHungUp();
    }
  }
  return (hungUp_ || CarrierLossRaised()) ? 1 : 0;
}

void FdSerialLine::CommSendString(std::string_view kitText) {
  if (!open_) return;
  stream_.Outgoing(kitText, backlog_);
  SendBacklog(false);
}

bool FdSerialLine::CommSendUntilInput(std::string_view kitText) {
  if (!open_) return true;
  stream_.Outgoing(kitText, backlog_);
  return SendBacklog(true);
}

bool FdSerialLine::CallerInputWaiting() {
  if (Buffered() > 0) return true;
  pollfd ready{readFd_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

bool FdSerialLine::SendBacklog(bool stopOnInput) {
  const std::string_view text = backlog_;
  size_t sent = 0;
  while (sent < text.size()) {
    // Once the caller is gone there is nothing more to deliver.
    if (hungUp_ || CarrierLossRaised()) break;
    CheckModemCarrier();
    if (hungUp_) break;
    const char* data = text.data() + sent;
    size_t size = text.size() - sent;
    ssize_t count = writeIsSocket_ ? send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : write(writeFd_, data, size);
    if (count > 0) {
      sent += static_cast<size_t>(count);
      NoteBytesTaken(static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (stopOnInput && CallerInputWaiting()) {
        backlog_.erase(0, sent);
        return false;
      }
      // Work due elsewhere is done while the line drains, rather than after it.
      if (RunSendIdleWork()) continue;
      if (!WaitWritable(stopOnInput)) break;
      continue;
    }
    // EIO, EPIPE, ECONNRESET and the like: the line is gone.
    MarkHungUp();
    break;
  }
  if (sent == text.size()) sendHeld_ = false;
  backlog_.clear();
  return true;
}

void FdSerialLine::CommPurgeOutput() {
  backlog_.clear();
  if (open_ && !hungUp_ && isatty(writeFd_)) tcflush(writeFd_, TCOFLUSH);
}

int32_t FdSerialLine::PortBytesPerSecond() const {
  // A pseudo-terminal reports a speed too, but nothing paces it: only a device with modem
  // lines is a serial port.
  if (!open_ || !modemLines_) return 0;
  termios settings{};
  if (tcgetattr(writeFd_, &settings) != 0) return 0;
  const int32_t bitsPerSecond = BaudOf(cfgetospeed(&settings));
  // A start bit, eight data bits and a stop bit for each byte.
  return bitsPerSecond / 10;
}

bool FdSerialLine::WaitWritable(bool wakeOnInput) {
  // A hang-up signal that comes from here on wakes the wait (the host's waiter watches the
  // signals' wake-up pipe); one that came before is the latch.
  if (CarrierLossRaised()) return false;
  const int64_t recheckAt = clock_.MonotonicMs() + kSendRecheckMs;
  writable_ = false;
  {
    waitingToSend_ = true;
    struct Waiting {
      bool& flag;
      ~Waiting() { flag = false; }
    } waiting{waitingToSend_};
    // The caller's input wakes a send the caller may stop.
    waiter_.WaitUntil(recheckAt, {Watch{this, wakeOnInput, true}});
  }
  if (hungUp_ || CarrierLossRaised()) return false;
  // The line took bytes, the caller typed, or an early wake: the caller's loop looks again.
  if (writable_ || clock_.MonotonicMs() < recheckAt) return true;
  if (!RunSendWaitCheck()) {
    // The line is held (XOFF, or a caller who stopped reading) and the session gave up on it.
    sendHeld_ = true;
    return false;
  }
  return true;
}

bool FdSerialLine::CarrierLossRaised() const {
  return SerialLine::CarrierLossRaised() || HangupSignals::Raised();
}

short FdSerialLine::HangupEvents() const {
  return readIsSocket_ ? kPeerClosed : 0;
}

int FdSerialLine::PollDescriptor() const {
  return open_ && !hungUp_ ? readFd_ : -1;
}

bool FdSerialLine::HasPendingInput() const {
  return open_ && Buffered() > 0;
}

void FdSerialLine::OnReadable() {
  // While a send waits for the line the bytes stay in the kernel, where the send looks for
  // them itself: a read here would send telnet answers from inside the send.
  if (!waitingToSend_) ReadAvailable();
}

int FdSerialLine::OutputDescriptor() const {
  return open_ && !hungUp_ ? writeFd_ : -1;
}

void FdSerialLine::OnHangup() {
  if (open_) MarkHungUp();
}

}  // namespace platform
