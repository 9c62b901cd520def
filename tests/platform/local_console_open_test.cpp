// Choosing the console: none, the controlling terminal or a device.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

// Headless still means a usable object: the pointer is not null, and only the terminal is absent,
// with -1 for its descriptor.
TEST(LocalConsoleOpen, NoneIsHeadless) {
  MapEnvironment environment(std::map<std::string, std::string>{{"LINTEL_CONSOLE", "none"}});
  const SystemClock clock;
  auto console = LocalConsole::Open(environment, false, clock);
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->HasTerminal());
  EXPECT_EQ(console->TerminalDescriptor(), -1);
}

TEST(LocalConsoleOpen, ACallerOnStdioLeavesTheControllingTerminalAlone) {
  // The environment is empty, so the `true` passed to Open, a caller on stdio, is what keeps the
  // console headless here.
  MapEnvironment environment;
  const SystemClock clock;
  auto console = LocalConsole::Open(environment, true, clock);
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->HasTerminal());
}

TEST(LocalConsoleOpen, ADeviceThatCannotBeOpenedIsDeviceUnavailable) {
  MapEnvironment environment(
      std::map<std::string, std::string>{{"LINTEL_CONSOLE", "/nonexistent/tty99"}});
  const SystemClock clock;
  // FAIL is reached only when Open returns normally. An exception of another type is not caught
  // here and fails the test by itself.
  try {
    LocalConsole::Open(environment, false, clock);
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, kDeviceUnavailable);
    EXPECT_EQ(error.location, 901);
  }
}

}  // namespace
}  // namespace platform
