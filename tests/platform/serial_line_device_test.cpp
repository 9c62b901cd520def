// A tty device as the line: its mode, its descriptor and its speed.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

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
    SystemLineWaits waits;
    auto line = std::make_unique<FdSerialLine>(environment, waits.clock, waits.waiter);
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
  SystemLineWaits waits;
  auto line = std::make_unique<FdSerialLine>(environment, waits.clock, waits.waiter);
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
      SystemLineWaits waits;
      FdSerialLine line(environment, waits.clock, waits.waiter);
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

}  // namespace
}  // namespace platform
