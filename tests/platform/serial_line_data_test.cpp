// The caller's bytes on every kind of line: unchanged both ways, held, purged, in bulk.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/waiter.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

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
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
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
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  ASSERT_EQ(OpenFossil(line, 3), kFossilSignature);
  WriteAll(connection.CallerFd(), "\x13");
  ASSERT_EQ(ReceiveFromLine(line, 1), "\x13");
  line.CommSendString("not held");
  EXPECT_EQ(ReadFrom(connection.CallerFd(), 8), "not held");
}

// A line that takes no bytes: the tty's output stopped, as XOFF stops a serial port's. While
// the send waits, the send-wait check runs once a second; it decides what happens. The manual
// wait moves the clock instead of sleeping.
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
    ManualClock clock;
    ManualWaiter waiter(clock);
    FdSerialLine line(environment, clock, waiter);
    ASSERT_EQ(OpenFossil(line, 3), kFossilSignature);
    ASSERT_EQ(tcflow(connection.LineFd(), TCOOFF), 0) << std::strerror(errno);
    const int64_t start = clock.MonotonicMs();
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
    EXPECT_EQ(clock.MonotonicMs() - start, int64_t{1000} * checks) << "a check a second";
    tcflow(connection.LineFd(), TCOON);
    EXPECT_EQ(ReadFrom(connection.CallerFd(), c.arrives.size() + 1, 300), c.arrives);
    EXPECT_FALSE(line.CarrierLossRaised()) << "a held line is not a lost one";
    EXPECT_EQ(line.CommCarrierLost(), 0);
  }
}

TEST(FdSerialLineData, ReadReturnsZeroWhenNothingArrived) {
  Connection connection(LineKind::PseudoTerminal);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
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
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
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
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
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

}  // namespace
}  // namespace platform
