// The installed programs as a sysop and a door author meet them: a whole LOCAL call of the
// installed door on the installed samples, and a call of the example door built against the
// installed kit. Run by check_install.sh after the packages are installed, with
// LINTEL_INSTALLED_TALVERN, LINTEL_INSTALLED_SAMPLES and LINTEL_HELLO_DOORS (paths of the
// example door, built once with CMake and once with pkg-config, separated by ':'); a test whose
// setting is missing is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

constexpr int kWaitMs = 40000;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool PumpUntil(TestTerminal& terminal, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    terminal.Pump(20);
  }
  return true;
}

// The installed door in a LOCAL session: the sysop's terminal is the caller; A signs up, Q
// leaves, and the event list and call log are written where the samples were copied.
TEST(InstalledTalvern, RunsAWholeLocalCallOnTheInstalledSamples) {
  const std::string door = Setting("LINTEL_INSTALLED_TALVERN");
  const std::string samples = Setting("LINTEL_INSTALLED_SAMPLES");
  if (door.empty() || samples.empty()) GTEST_SKIP() << "no installed door named";
  ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
  TempDirectory directory;
  fs::copy(samples, directory.Path(), fs::copy_options::recursive);
  TestTerminal sysop(Encoding::Utf8);
  auto env = DoorProcess::BasicEnvironment();
  env["LINTEL_DRIVE_C"] = directory.Path();
  env["LINTEL_CONSOLE"] = sysop.SlavePath();
  DoorProcess process({door, "LOCAL"}, env, directory.Path());
  process.UseFaketime("+0 x10");
  ASSERT_TRUE(process.Start({&sysop})) << process.StartError();

  auto sees = [&](std::string_view text) {
    return PumpUntil(sysop, [&] { return ScreenHolds(sysop, text); });
  };
  ASSERT_TRUE(sees(") to Continue")) << sysop.ScreenText();
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(sees("YOUR ANSWER =====> ")) << sysop.ScreenText();
  sysop.Send("A\r");
  ASSERT_TRUE(sees("You have been added to our event!!!")) << sysop.ScreenText();
  ASSERT_TRUE(sees("YOUR ANSWER =====> ")) << sysop.ScreenText();
  sysop.Send("Q\r");
  ASSERT_TRUE(sees(") to Continue")) << sysop.ScreenText();
  sysop.Send(Keys::kEnter);
  EXPECT_EQ(process.WaitForExitPumping(kWaitMs, {&sysop}), 0) << process.Output();
  EXPECT_NE(directory.ReadFile("TALVERN.BAT").value_or("").find("VORDIX SYSOP"),
            std::string::npos);
  EXPECT_TRUE(directory.Exists("TALVERN.LOG"));
}

// The example door, built against the installed kit only, through a remote call on COM1: the
// terminal probe, its question, its answer, and DOOR.SYS written back at the end.
TEST(InstalledKit, TheExampleDoorRunsACall) {
  const std::string doors = Setting("LINTEL_HELLO_DOORS");
  const std::string samples = Setting("LINTEL_INSTALLED_SAMPLES");
  if (doors.empty() || samples.empty()) GTEST_SKIP() << "no example door named";
  std::stringstream list(doors);
  for (std::string door; std::getline(list, door, ':');) {
    SCOPED_TRACE(door);
    TempDirectory directory;
    fs::copy(samples, directory.Path(), fs::copy_options::recursive);
    const std::string before = directory.ReadFile("node1/DOOR.SYS").value_or("");
    TestTerminal caller;
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory.Path();
    env["LINTEL_COM1"] = caller.SlavePath();
    env["LINTEL_CONSOLE"] = "none";
    DoorProcess process({door, "TALVERN.CFG", "/FD"}, env, directory.Path());
    process.UseFaketime("+0 x10");
    ASSERT_TRUE(process.Start({&caller})) << process.StartError();
    ASSERT_TRUE(PumpUntil(caller, [&] { return ScreenHolds(caller, "favourite colour?"); }))
        << caller.ScreenText();
    EXPECT_TRUE(ScreenHolds(caller, "Hello, John!")) << caller.ScreenText();
    caller.Send("blue");
    caller.Send(Keys::kEnter);
    ASSERT_TRUE(PumpUntil(caller, [&] { return ScreenHolds(caller, "blue is a fine colour."); }))
        << caller.ScreenText();
    EXPECT_EQ(process.WaitForExitPumping(kWaitMs, {&caller}), 0) << process.Output();
    const std::string after = directory.ReadFile("node1/DOOR.SYS").value_or("");
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before) << "DOOR.SYS was not written back";
  }
}

}  // namespace
