// The lines the door inherits: its standard streams and a descriptor it is given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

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
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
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
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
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

}  // namespace
}  // namespace platform
