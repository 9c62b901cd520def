#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/line/hangup_signals.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace platform {
namespace {

constexpr int64_t kGenerousMs = 10'000;

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Writes all of `bytes` to a blocking descriptor.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    ASSERT_GT(count, 0) << std::strerror(errno);
    bytes.remove_prefix(static_cast<size_t>(count));
  }
}

// Reads until `size` bytes came or nothing came for `timeoutMs`.
std::string ReadFrom(int fd, size_t size, int timeoutMs = kGenerousMs) {
  std::string received;
  char chunk[4096];
  while (received.size() < size) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    ssize_t count = read(fd, chunk, std::min(sizeof chunk, size - received.size()));
    if (count <= 0) break;
    received.append(chunk, static_cast<size_t>(count));
  }
  return received;
}

// What the door reads from the line: `size` bytes, waiting in the real wait.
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
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios ModeOf(int fd) {
  termios mode{};
  EXPECT_EQ(tcgetattr(fd, &mode), 0) << std::strerror(errno);
  return mode;
}

// The two ends of a caller's connection: the line's end is what LINTEL_COM1 names (a
// pseudo-terminal's slave, a socket given as an inherited descriptor), the caller's end is
// the master or the peer. The test keeps its own descriptor of the line's end.
enum class LineKind { PseudoTerminal, Socket };

class Connection {
 public:
  explicit Connection(LineKind kind) {
    if (kind == LineKind::PseudoTerminal) {
      char name[256] = {};
      if (openpty(&callerFd_, &lineFd_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
      }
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
  ~Connection() {
    HangUp();
    CloseLineEnd();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& Setting() const { return setting_; }
  int CallerFd() const { return callerFd_; }
  int LineFd() const { return lineFd_; }
  // The caller goes: the master or the peer closes.
  void HangUp() {
    if (callerFd_ >= 0) close(callerFd_);
    callerFd_ = -1;
  }
  void CloseLineEnd() {
    if (lineFd_ >= 0) close(lineFd_);
    lineFd_ = -1;
  }

 private:
  int callerFd_ = -1;
  int lineFd_ = -1;
  std::string setting_;
};

const char* KindName(LineKind kind) {
  return kind == LineKind::PseudoTerminal ? "pseudo-terminal" : "socket";
}

int16_t OpenFossil(FdSerialLine& line, int16_t handshake = 3, int16_t port = 1) {
  int16_t status = 0;
  line.CommOpen(port, status, 0, 0, 0, handshake, 1);
  return status;
}

TEST(LineAddressForPort, FollowsTheSettingOfThatPort) {
  struct Case {
    std::map<std::string, std::string> settings;
    int16_t port;
    LineAddress::Kind kind;
    std::string devicePath;
    int descriptor;
  };
  using Kind = LineAddress::Kind;
  const Case cases[] = {
      {{}, 1, Kind::Device, "/dev/ttyS0", -1},
      {{}, 4, Kind::Device, "/dev/ttyS3", -1},
      {{}, 15, Kind::Device, "/dev/ttyS14", -1},
      {{{"LINTEL_COM1", ""}}, 1, Kind::Device, "/dev/ttyS0", -1},
      {{{"LINTEL_COM2", "/dev/ttyUSB0"}}, 2, Kind::Device, "/dev/ttyUSB0", -1},
      {{{"LINTEL_COM2", "/dev/ttyUSB0"}}, 1, Kind::Device, "/dev/ttyS0", -1},
      {{{"LINTEL_COM1", "stdio"}}, 1, Kind::Stdio, "", -1},
      {{{"LINTEL_COM1", "STDIO"}}, 1, Kind::Stdio, "", -1},
      {{{"LINTEL_COM3", "fd:7"}}, 3, Kind::Descriptor, "", 7},
      {{{"LINTEL_COM1", "FD:12"}}, 1, Kind::Descriptor, "", 12},
      {{{"LINTEL_COM1", "fd:"}}, 1, Kind::Descriptor, "", -1},
      {{{"LINTEL_COM1", "fd:7x"}}, 1, Kind::Descriptor, "", -1},
      {{{"LINTEL_COM1", "fd:-3"}}, 1, Kind::Descriptor, "", -1},
      {{{"LINTEL_COM1", "fd:99999999999"}}, 1, Kind::Descriptor, "", -1},
      // No port 0 or 16: nothing to open, whatever is set.
      {{{"LINTEL_COM0", "stdio"}}, 0, Kind::Device, "", -1},
      {{{"LINTEL_COM16", "stdio"}}, 16, Kind::Device, "", -1},
      {{}, -1, Kind::Device, "", -1},
  };
  for (const Case& c : cases) {
    MapEnvironment environment(c.settings);
    LineAddress address = LineAddressForPort(c.port, environment);
    SCOPED_TRACE("port " + std::to_string(c.port));
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.devicePath, c.devicePath);
    EXPECT_EQ(address.descriptor, c.descriptor);
  }
}

TEST(FdSerialLineOpen, AnswersInFossilModeAndThrowsInDirectModeWhenTheLineIsMissing) {
  Connection pty(LineKind::PseudoTerminal);
  int closedFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(closedFd);
  struct Case {
    std::string name;
    std::map<std::string, std::string> settings;
    int16_t port;
    bool opens;
  };
  const Case cases[] = {
      {"device", {{"LINTEL_COM1", pty.Setting()}}, 1, true},
      {"other port's device", {{"LINTEL_COM2", pty.Setting()}}, 2, true},
      {"missing device", {{"LINTEL_COM1", "/nonexistent/ttyX"}}, 1, false},
      {"port 0", {{"LINTEL_COM0", pty.Setting()}}, 0, false},
      {"port 16", {{"LINTEL_COM16", pty.Setting()}}, 16, false},
      {"closed descriptor", {{"LINTEL_COM1", "fd:" + std::to_string(closedFd)}}, 1, false},
      {"malformed descriptor", {{"LINTEL_COM1", "fd:one"}}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapEnvironment environment(c.settings);
    {
      FdSerialLine line(environment);
      int16_t status = 77;
      line.CommOpen(c.port, status, 0, 0, 0, 3, 1);
      EXPECT_EQ(status, c.opens ? kFossilSignature : 0);
      EXPECT_EQ(line.IsOpen(), c.opens);
    }
    {
      FdSerialLine line(environment);
      int16_t irq = 4;
      if (c.opens) {
        line.CommOpen(c.port, irq, 0, 0, 0, 3, 0);
        EXPECT_EQ(irq, 4);  // the interrupt line is read, never written
        EXPECT_TRUE(line.IsOpen());
      } else {
        try {
          line.CommOpen(c.port, irq, 0, 0, 0, 3, 0);
          ADD_FAILURE() << "direct-mode open did not throw";
        } catch (const RunTimeError& error) {
          EXPECT_EQ(error.code, kDeviceUnavailable);
          EXPECT_EQ(error.location, platform::location::kCommOpen);
        }
        EXPECT_FALSE(line.IsOpen());
      }
    }
  }
}

// Raw mode: no CR/LF translation, no echo, no line editing, no signal characters, all eight
// bits. XON/XOFF is a handshake of serial devices only: on a pseudo-terminal the caller's 0x11
// and 0x13 reach the door as bytes, whatever the handshake. A socket has no tty settings.
TEST(FdSerialLineData, EveryByteArrivesUnchangedBothWays) {
  struct Case {
    LineKind kind;
    int16_t handshake;
    std::string expectedAtDoor;
  };
  const std::string fromCaller = AllBytes() + "\x11";
  const Case cases[] = {
      {LineKind::PseudoTerminal, 0, fromCaller},
      {LineKind::PseudoTerminal, 3, fromCaller},
      {LineKind::Socket, 3, fromCaller},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + ", handshake " + std::to_string(c.handshake));
    Connection connection(c.kind);
    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    FdSerialLine line(environment);
    ASSERT_EQ(OpenFossil(line, c.handshake), kFossilSignature);

    WriteAll(connection.CallerFd(), fromCaller);
    EXPECT_EQ(ReceiveFromLine(line, c.expectedAtDoor.size()), c.expectedAtDoor);

    // An echo or an added CR would come before these bytes and show here.
    line.CommSendString(AllBytes());
    EXPECT_EQ(ReadFrom(connection.CallerFd(), 256), AllBytes());
    EXPECT_FALSE(line.CarrierLossRaised());
  }
}

TEST(FdSerialLineData, OnAPseudoTerminalXoffIsAKeyAndOutputGoesOn) {
  Connection connection(LineKind::PseudoTerminal);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  FdSerialLine line(environment);
  ASSERT_EQ(OpenFossil(line, 3), kFossilSignature);
  WriteAll(connection.CallerFd(), "\x13");
  ASSERT_EQ(ReceiveFromLine(line, 1), "\x13");
  line.CommSendString("not held");
  EXPECT_EQ(ReadFrom(connection.CallerFd(), 8), "not held");
}

// A line that takes no bytes: the tty's output stopped, as XOFF stops a serial port's. While
// the send waits, the send-wait check runs about once a second; it decides what happens.
TEST(FdSerialLineData, AHeldSendRunsTheCheckWhichMayWaitOnGiveUpOrEnd) {
  struct Case {
    const char* name;
    int releaseAtCheck;   // the check lets the line go on at this call (0: never)
    int giveUpAtCheck;    // the check gives the send up at this call (0: never)
    bool throwsAtFirst;   // the check ends the session (an exception) at its first call
    std::string arrives;  // at the caller afterwards
  };
  const Case cases[] = {
      {"WaitsOnUntilTheLineGoesOn", 2, 0, false, "held text"},
      {"GivesUp", 0, 1, false, ""},
      {"EndsTheSession", 0, 0, true, ""},
  };
  struct SessionEnded {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection(LineKind::PseudoTerminal);
    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    FdSerialLine line(environment);
    ASSERT_EQ(OpenFossil(line, 3), kFossilSignature);
    ASSERT_EQ(tcflow(connection.LineFd(), TCOOFF), 0) << std::strerror(errno);
    int checks = 0;
    line.SetSendWaitCheck([&] {
      ++checks;
      if (c.throwsAtFirst) throw SessionEnded{};
      if (checks == c.releaseAtCheck) tcflow(connection.LineFd(), TCOON);
      return checks != c.giveUpAtCheck;
    });
    if (c.throwsAtFirst) {
      EXPECT_THROW(line.CommSendString("held text"), SessionEnded);
    } else {
      line.CommSendString("held text");
    }
    EXPECT_GE(checks, std::max({1, c.releaseAtCheck, c.giveUpAtCheck}));
    tcflow(connection.LineFd(), TCOON);
    EXPECT_EQ(ReadFrom(connection.CallerFd(), c.arrives.size() + 1, 300), c.arrives);
    EXPECT_FALSE(line.CarrierLossRaised()) << "a held line is not a lost one";
    EXPECT_EQ(line.CommCarrierLost(), 0);
  }
}

TEST(FdSerialLineData, ReadReturnsZeroWhenNothingArrived) {
  Connection connection(LineKind::PseudoTerminal);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  FdSerialLine line(environment);
  ASSERT_EQ(OpenFossil(line), kFossilSignature);
  EXPECT_EQ(line.CommCharReady(), 0);
  EXPECT_EQ(line.CommReadChar(), 0);
  EXPECT_FALSE(line.HasPendingInput());
  EXPECT_EQ(line.CommCarrierLost(), 0);
  EXPECT_FALSE(line.CarrierLossRaised());

  WriteAll(connection.CallerFd(), "x");
  EXPECT_EQ(ReceiveFromLine(line, 1), "x");
  EXPECT_EQ(line.CommReadChar(), 0);
}

// Waits until the tty holds `count` bytes for the reader (the master's writes reach the
// slave's queue a moment later).
bool WaitQueued(int ttyFd, int count) {
  SystemClock clock;
  const int64_t deadline = clock.MonotonicMs() + kGenerousMs;
  while (clock.MonotonicMs() < deadline) {
    int queued = 0;
    if (ioctl(ttyFd, FIONREAD, &queued) == 0 && queued >= count) return true;
    pollfd p{ttyFd, POLLIN, 0};
    poll(&p, 1, 10);
  }
  return false;
}

TEST(FdSerialLineData, PurgeDropsBufferedAndQueuedInput) {
  Connection connection(LineKind::PseudoTerminal);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  FdSerialLine line(environment);
  ASSERT_EQ(OpenFossil(line), kFossilSignature);

  WriteAll(connection.CallerFd(), "abc");
  ASSERT_TRUE(WaitQueued(connection.LineFd(), 3));
  EXPECT_EQ(line.CommReadChar(), 'a');  // "bc" now in the line's buffer
  WriteAll(connection.CallerFd(), "def");
  ASSERT_TRUE(WaitQueued(connection.LineFd(), 3));  // "def" in the kernel's queue

  line.CommPurgeInput();
  EXPECT_FALSE(line.HasPendingInput());
  EXPECT_EQ(line.CommCharReady(), 0);

  WriteAll(connection.CallerFd(), "z");
  EXPECT_EQ(ReceiveFromLine(line, 1), "z");
}

// However the door comes to notice that the caller hung up, the latch is raised, the line no
// longer offers its descriptor to waits, and sends return at once.
TEST(FdSerialLineCarrier, AHangUpIsCarrierLossOnEveryKindOfLine) {
  enum class Notice { CarrierCheck, Send, Read, Wait };
  const char* noticeNames[] = {"CommCarrierLost", "CommSendString", "CommCharReady", "wait"};
  for (LineKind kind : {LineKind::PseudoTerminal, LineKind::Socket}) {
    for (Notice notice : {Notice::CarrierCheck, Notice::Send, Notice::Read, Notice::Wait}) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", " + noticeNames[static_cast<int>(notice)]);
      Connection connection(kind);
      MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
      FdSerialLine line(environment);
      ASSERT_EQ(OpenFossil(line), kFossilSignature);
      line.CommSendString("before");
      ASSERT_EQ(ReadFrom(connection.CallerFd(), 6), "before");
      ASSERT_EQ(line.CommCarrierLost(), 0);

      connection.HangUp();
      SystemClock clock;
      const int64_t start = clock.MonotonicMs();
      switch (notice) {
        case Notice::CarrierCheck:
          EXPECT_NE(line.CommCarrierLost(), 0);
          break;
        case Notice::Send:
          line.CommSendString(std::string(100'000, 'x'));
          break;
        case Notice::Read:
          EXPECT_EQ(line.CommCharReady(), 0);
          break;
        case Notice::Wait: {
          PollWaiter waiter(clock);
          waiter.WaitUntil(start + 120'000, {Watch{&line, false}});
          EXPECT_LT(clock.MonotonicMs() - start, 30'000);
          break;
        }
      }
      EXPECT_TRUE(line.CarrierLossRaised());
      EXPECT_NE(line.CommCarrierLost(), 0);
      EXPECT_EQ(line.PollDescriptor(), -1);
      line.CommSendString(std::string(100'000, 'y'));  // returns: nothing more to deliver
      line.EnableCarrierNotification(true);
      EXPECT_TRUE(line.CarrierLossPending());
    }
  }
}

// The idle-time re-open after the caller went: the line opens (as a FOSSIL driver answers
// without a carrier) and the carrier check that follows finds the loss.
TEST(FdSerialLineCarrier, AReopenAfterAHangUpOpensAndReportsTheLoss) {
  for (LineKind kind : {LineKind::PseudoTerminal, LineKind::Socket}) {
    SCOPED_TRACE(KindName(kind));
    Connection connection(kind);
    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    FdSerialLine line(environment);
    ASSERT_EQ(OpenFossil(line), kFossilSignature);
    line.CommClose();
    connection.HangUp();
    EXPECT_EQ(OpenFossil(line), kFossilSignature);
    EXPECT_NE(line.CommCarrierLost(), 0);
    EXPECT_TRUE(line.CarrierLossRaised());
  }
}

TEST(FdSerialLineData, AMegabyteReachesASlowReaderCompleteAndInOrder) {
  std::string block(1 << 20, '\0');
  uint32_t state = 12345;
  for (char& byte : block) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  for (LineKind kind : {LineKind::PseudoTerminal, LineKind::Socket}) {
    SCOPED_TRACE(KindName(kind));
    Connection connection(kind);
    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    FdSerialLine line(environment);
    ASSERT_EQ(OpenFossil(line), kFossilSignature);

    std::string received;
    std::thread reader([&] {
      char chunk[1024];
      while (received.size() < block.size()) {
        pollfd p{connection.CallerFd(), POLLIN, 0};
        if (poll(&p, 1, kGenerousMs) <= 0) return;
        ssize_t count = read(connection.CallerFd(), chunk, sizeof chunk);
        if (count <= 0) return;
        received.append(chunk, static_cast<size_t>(count));
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow caller
      }
    });
    line.CommSendString(block);
    reader.join();
    EXPECT_FALSE(line.CarrierLossRaised());
    ASSERT_EQ(received.size(), block.size());
    EXPECT_TRUE(received == block);
  }
}

// Raw from the first open to the end: the idle-time close keeps the line as the door set it
// (a cooked tty would echo keys and make Ctrl-C a signal); the BBS's settings come back when
// the line goes, or when another line is opened.
TEST(FdSerialLineDevice, RawFromTheOpenAcrossTheIdleCloseGivenBackAtTheEnd) {
  for (bool anotherLineAfter : {false, true}) {
    SCOPED_TRACE(anotherLineAfter ? "another line opened" : "the line goes");
    Connection connection(LineKind::PseudoTerminal);
    Connection other(LineKind::PseudoTerminal);
    const termios before = ModeOf(connection.LineFd());
    MapEnvironment environment(
        {{"LINTEL_COM1", connection.Setting()}, {"LINTEL_COM2", other.Setting()}});
    auto line = std::make_unique<FdSerialLine>(environment);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_EQ(OpenFossil(*line), kFossilSignature);
      const termios open = ModeOf(connection.LineFd());
      EXPECT_EQ(open.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
      EXPECT_EQ(open.c_oflag & OPOST, 0u);
      EXPECT_EQ(open.c_iflag & (ICRNL | ISTRIP), 0u);
      WriteAll(connection.CallerFd(), "ping\r");
      EXPECT_EQ(ReceiveFromLine(*line, 5), "ping\r");
      line->CommSendString("pong\n");
      EXPECT_EQ(ReadFrom(connection.CallerFd(), 5), "pong\n");
      // Taken in with the first byte, handed on after the re-open.
      WriteAll(connection.CallerFd(), "kept");
      EXPECT_EQ(ReceiveFromLine(*line, 1), "k");

      line->CommClose();
      EXPECT_FALSE(line->IsOpen());
      EXPECT_TRUE(SameMode(ModeOf(connection.LineFd()), open));
      EXPECT_EQ(line->CommCharReady(), 0);
      EXPECT_EQ(line->PollDescriptor(), -1);
      ASSERT_EQ(OpenFossil(*line), kFossilSignature);
      EXPECT_EQ(ReceiveFromLine(*line, 3), "ept");
      line->CommClose();
    }
    if (anotherLineAfter) {
      ASSERT_EQ(OpenFossil(*line, 3, 2), kFossilSignature);
    } else {
      line.reset();
    }
    EXPECT_TRUE(SameMode(ModeOf(connection.LineFd()), before));
  }
}

// On a serial port whose HUPCL is set, the last close drops DTR and the modem hangs up, so
// the idle-time close must not be the last one; the descriptor goes with the line.
TEST(FdSerialLineDevice, CloseKeepsTheDeviceSoTheCallerStaysConnected) {
  Connection connection(LineKind::PseudoTerminal);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  auto line = std::make_unique<FdSerialLine>(environment);
  ASSERT_EQ(OpenFossil(*line), kFossilSignature);
  connection.CloseLineEnd();  // the line holds the only slave descriptor now
  auto masterSeesHangUp = [&](int timeoutMs) {
    pollfd p{connection.CallerFd(), POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLHUP);
  };

  line->CommClose();
  EXPECT_FALSE(masterSeesHangUp(0));
  ASSERT_EQ(OpenFossil(*line), kFossilSignature);
  EXPECT_EQ(line->CommCarrierLost(), 0);
  line->CommSendString("still here");
  EXPECT_EQ(ReadFrom(connection.CallerFd(), 10), "still here");

  line.reset();
  EXPECT_TRUE(masterSeesHangUp(kGenerousMs));
}

// A pseudo-terminal holds 8 data bits without parity whatever is asked, so what shows here
// is the speed and the handshake.
TEST(FdSerialLineDevice, KeepsTheSpeedTheBbsSetUnlessTheDoorNamesOne) {
  struct Case {
    int16_t dataBits;
    int32_t baud;
    int16_t handshake;
    speed_t speed;
    bool xonXoff;
    bool rtsCts;
  };
  // The BBS left the line at 2400 baud with RTS/CTS.
  const Case cases[] = {
      {0, 0, 3, B2400, false, true},      {0, 0, 0, B2400, false, false},
      {8, 19200, 3, B19200, false, true}, {8, 19200, 1, B19200, false, false},
      {0, 12345, 2, B2400, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("baud " + std::to_string(c.baud) + ", handshake " + std::to_string(c.handshake));
    Connection connection(LineKind::PseudoTerminal);
    termios requested = ModeOf(connection.LineFd());
    requested.c_cflag |= CRTSCTS;
    cfsetispeed(&requested, B2400);
    cfsetospeed(&requested, B2400);
    ASSERT_EQ(tcsetattr(connection.LineFd(), TCSANOW, &requested), 0);
    const termios bbs = ModeOf(connection.LineFd());

    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    {
      FdSerialLine line(environment);
      int16_t status = 0;
      line.CommOpen(1, status, c.dataBits, 0, c.baud, c.handshake, 1);
      ASSERT_EQ(status, kFossilSignature);
      const termios open = ModeOf(connection.LineFd());
      EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      EXPECT_EQ(cfgetospeed(&open), c.speed);
      // A pseudo-terminal is no serial device: XON/XOFF never, whatever the handshake.
      EXPECT_EQ((open.c_iflag & IXON) != 0, c.xonXoff);
      EXPECT_EQ((open.c_iflag & IXOFF) != 0, c.xonXoff);
      EXPECT_EQ((open.c_cflag & CRTSCTS) != 0, c.rtsCts);
      line.CommClose();
    }
    EXPECT_TRUE(SameMode(ModeOf(connection.LineFd()), bbs));
  }
}

// Puts a descriptor on the process's standard input and output and gives the originals back.
// While it lives, test output (which goes to standard output) would go onto the line, so
// checks wait until it is gone.
class StandardStreamsOn {
 public:
  explicit StandardStreamsOn(int fd) {
    std::fflush(stdout);
    savedIn_ = dup(STDIN_FILENO);
    savedOut_ = dup(STDOUT_FILENO);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
  }
  ~StandardStreamsOn() {
    dup2(savedIn_, STDIN_FILENO);
    dup2(savedOut_, STDOUT_FILENO);
    close(savedIn_);
    close(savedOut_);
  }
  StandardStreamsOn(const StandardStreamsOn&) = delete;
  StandardStreamsOn& operator=(const StandardStreamsOn&) = delete;

 private:
  int savedIn_ = -1;
  int savedOut_ = -1;
};

TEST(FdSerialLineStdio, UsesTheStandardStreamsAndGivesThemBackAsTheyWere) {
  Connection connection(LineKind::PseudoTerminal);
  const termios before = ModeOf(connection.LineFd());
  const int flagsBefore = fcntl(connection.LineFd(), F_GETFL);

  struct Seen {
    int16_t status = 0;
    std::string received;
    tcflag_t lflagWhileOpen = 0;
    int flagsWhileOpen = 0;
    termios afterClose{};
    int flagsAfterClose = 0;
    bool streamsStillOpen = false;
    int16_t reopenStatus = 0;
    int16_t carrierLost = -1;
  } seen;
  {
    StandardStreamsOn streams(connection.LineFd());
    MapEnvironment environment(std::map<std::string, std::string>{{"LINTEL_COM1", "stdio"}});
    FdSerialLine line(environment);
    seen.status = OpenFossil(line);
    seen.lflagWhileOpen = ModeOf(STDIN_FILENO).c_lflag;
    seen.flagsWhileOpen = fcntl(STDIN_FILENO, F_GETFL);
    WriteAll(connection.CallerFd(), "key\r");
    seen.received = ReceiveFromLine(line, 4);
    seen.carrierLost = line.CommCarrierLost();
    line.CommSendString("first\n");
    line.CommClose();
    tcgetattr(STDIN_FILENO, &seen.afterClose);
    seen.flagsAfterClose = fcntl(STDIN_FILENO, F_GETFL);
    seen.streamsStillOpen =
        fcntl(STDIN_FILENO, F_GETFD) != -1 && fcntl(STDOUT_FILENO, F_GETFD) != -1;
    seen.reopenStatus = OpenFossil(line);
    line.CommSendString("again");
  }
  EXPECT_EQ(seen.status, kFossilSignature);
  EXPECT_EQ(seen.received, "key\r");
  EXPECT_EQ(seen.carrierLost, 0);
  EXPECT_EQ(seen.lflagWhileOpen & (ECHO | ICANON), 0u);
  EXPECT_NE(seen.flagsWhileOpen & O_NONBLOCK, 0);
  // The idle-time close keeps the streams as the line set them.
  EXPECT_EQ(seen.afterClose.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_NE(seen.flagsAfterClose & O_NONBLOCK, 0);
  EXPECT_TRUE(seen.streamsStillOpen);
  EXPECT_EQ(seen.reopenStatus, kFossilSignature);
  // The line's destruction gave the streams back too.
  EXPECT_TRUE(SameMode(ModeOf(connection.LineFd()), before));
  EXPECT_EQ(fcntl(connection.LineFd(), F_GETFL), flagsBefore);
  EXPECT_EQ(ReadFrom(connection.CallerFd(), 11), "first\nagain");
}

TEST(FdSerialLineDescriptor, LeavesTheInheritedDescriptorOpenAndUnchanged) {
  Connection connection(LineKind::Socket);
  const int flagsBefore = fcntl(connection.LineFd(), F_GETFL);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  FdSerialLine line(environment);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(OpenFossil(line), kFossilSignature);
    WriteAll(connection.CallerFd(), "hi");
    EXPECT_EQ(ReceiveFromLine(line, 2), "hi");
    line.CommSendString("ok");
    EXPECT_EQ(ReadFrom(connection.CallerFd(), 2), "ok");
    line.CommClose();
    EXPECT_EQ(fcntl(connection.LineFd(), F_GETFL), flagsBefore);
  }
}

class HangupSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(HangupSignalsTest, ASignalRaisesTheFlagAndWakesASleepingWait) {
  HangupSignals signals;
  EXPECT_FALSE(HangupSignals::Raised());
  SystemClock clock;
  PollWaiter waiter(clock, {&signals});
  const int64_t start = clock.MonotonicMs();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raise(GetParam());
  });
  waiter.WaitUntil(start + 120'000, std::vector<Watch>{});
  sender.join();
  EXPECT_LT(clock.MonotonicMs() - start, 30'000);
  EXPECT_TRUE(HangupSignals::Raised());

  // The wake-up was drained: the next wait sleeps to its deadline instead of spinning.
  const int64_t deadline = clock.MonotonicMs() + 100;
  waiter.WaitUntil(deadline, std::vector<Watch>{});
  EXPECT_GE(clock.MonotonicMs(), deadline);
}

TEST_P(HangupSignalsTest, TheLineTakesTheSignalAsCarrierLoss) {
  HangupSignals signals;
  Connection connection(LineKind::Socket);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  FdSerialLine line(environment);
  ASSERT_EQ(OpenFossil(line), kFossilSignature);
  line.EnableCarrierNotification(true);
  EXPECT_FALSE(line.CarrierLossPending());

  raise(GetParam());
  EXPECT_TRUE(line.CarrierLossPending());
  EXPECT_NE(line.CommCarrierLost(), 0);
  line.CommSendString("nobody there");
  char byte;
  EXPECT_EQ(recv(connection.CallerFd(), &byte, 1, MSG_DONTWAIT), -1);
}

INSTANTIATE_TEST_SUITE_P(HangupAndTerminate, HangupSignalsTest, ::testing::Values(SIGHUP, SIGTERM));

void NoteSignal(int) {}

TEST(HangupSignals, GivesThePreviousDispositionsBackAndIgnoresSigpipeSigintSigquitMeanwhile) {
  struct sigaction mine {};
  mine.sa_handler = NoteSignal;
  sigemptyset(&mine.sa_mask);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction oldHup {
  }, oldTerm{}, oldPipe{}, oldInt{}, oldQuit{};
  sigaction(SIGHUP, &mine, &oldHup);
  sigaction(SIGTERM, &mine, &oldTerm);
  sigaction(SIGPIPE, &standard, &oldPipe);
  sigaction(SIGINT, &standard, &oldInt);
  sigaction(SIGQUIT, &mine, &oldQuit);

  auto handlerOf = [](int signalNumber) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
  };
  {
    HangupSignals signals;
    EXPECT_NE(handlerOf(SIGHUP), &NoteSignal);
    EXPECT_NE(handlerOf(SIGTERM), &NoteSignal);
    EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGQUIT), SIG_IGN);
    // Not restarted: a blocked call ends with EINTR, so its caller can look at the flag.
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    EXPECT_EQ(hangup.sa_flags & SA_RESTART, 0);
    EXPECT_THROW(HangupSignals second, std::logic_error);
    raise(SIGHUP);
    EXPECT_TRUE(HangupSignals::Raised());
  }
  EXPECT_FALSE(HangupSignals::Raised());
  EXPECT_EQ(handlerOf(SIGHUP), &NoteSignal);
  EXPECT_EQ(handlerOf(SIGTERM), &NoteSignal);
  EXPECT_EQ(handlerOf(SIGPIPE), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGQUIT), &NoteSignal);
  {
    HangupSignals again;  // one at a time, not one ever
    EXPECT_FALSE(HangupSignals::Raised());
  }

  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

TEST(HangupSignals, AChildGetsTheDefaultDispositionsBack) {
  HangupSignals signals;
  sigset_t hangup, previous;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hangup, &previous);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    HangupSignals::ResetForChild();
    int status = 0;
    for (int signalNumber : {SIGHUP, SIGTERM, SIGPIPE}) {
      struct sigaction current {};
      sigaction(signalNumber, nullptr, &current);
      if (current.sa_handler != SIG_DFL) status = 1;
    }
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (sigismember(&blocked, SIGHUP)) status = 2;
    _exit(status);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
