// Which line a port names, and what opening it answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

// Checks the choice of address alone: no line is opened, so the devices named here need not exist.
TEST(LineAddressForPort, FollowsTheSettingOfThatPort) {
  struct Case {
    std::map<std::string, std::string> settings;
    int16_t port;
    LineAddress::Kind kind;
    // Stays empty for the stdio and descriptor kinds, and for a port outside 1 to 15.
    std::string devicePath;
    int descriptor;
  };
  using Kind = LineAddress::Kind;
  // Without a setting, or with an empty one, port N gives /dev/ttyS(N-1), so port 4 gives
  // /dev/ttyS3. The words stdio and fd: match in either case. A bad number after fd: keeps the
  // Descriptor kind with -1 instead of falling back to the port's device; 99999999999 is such a
  // number because it does not fit a 32-bit int.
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
  // Leaves a number that was valid a moment ago and now names nothing. New descriptors take the
  // lowest free number, so one opened after this and kept open could take it over and spoil the
  // "closed descriptor" case.
  close(closedFd);
  struct Case {
    std::string name;
    std::map<std::string, std::string> settings;
    int16_t port;
    bool opens;
  };
  // Ports 0 and 16 are given a working device, so only the port number can make their opens fail.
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
      // Each mode gets its own line, and the block's end destroys the first before the second
      // opens the same device. The waits are declared first so that they outlive the line that
      // uses them.
      SystemLineWaits waits;
      FdSerialLine line(environment, waits.clock, waits.waiter);
      // Starts non-zero so that a failed open passes only if CommOpen itself writes the 0.
      int16_t status = 77;
      line.CommOpen(c.port, status, 0, 0, 0, 3, 1);
      EXPECT_EQ(status, c.opens ? kFossilSignature : 0);
      EXPECT_EQ(line.IsOpen(), c.opens);
    }
    {
      SystemLineWaits waits;
      FdSerialLine line(environment, waits.clock, waits.waiter);
      int16_t irq = 4;
      if (c.opens) {
        line.CommOpen(c.port, irq, 0, 0, 0, 3, 0);
        EXPECT_EQ(irq, 4);  // the interrupt line is read, never written
        EXPECT_TRUE(line.IsOpen());
      } else {
        // Caught by hand because the error's code and location are checked as well as its type.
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

}  // namespace
}  // namespace platform
