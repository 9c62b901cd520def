// A caller on a UTF-8 terminal (LINTEL_CALLER_CHARSET=utf-8) types into the kit test door:
// the kit gets the CP437 byte of what was typed, as from a CP437 terminal, and what the kit
// sends comes back in UTF-8.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TestTerminal;

constexpr int kWaitMs = 30000;
const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";

TEST(KitUtf8CallerTest, ATypedUmlautReachesTheKitAsCp437Byte132) {
  testsupport::TempDirectory directory("kit-utf8");
  directory.WriteFile("CFG.TXT", "c:\\door.sys\r\nNightOwl\r\nSam\r\nSysop\r\n");
  std::vector<std::string> doorSys(52, "");
  doorSys[0] = "COM1:";
  doorSys[1] = "14400";
  doorSys[9] = "Jane Caller";
  doorSys[18] = "45";
  doorSys[19] = "GR";
  directory.WriteFile("DOOR.SYS", testsupport::CrLfLines(doorSys));

  TestTerminal caller(Encoding::Utf8);
  auto env = DoorProcess::BasicEnvironment();
  env["LINTEL_COM1"] = caller.SlavePath();
  env["LINTEL_CONSOLE"] = "none";
  env["LINTEL_DRIVE_C"] = directory.Path();
  env["LINTEL_CALLER_CHARSET"] = "utf-8";
  env["KIT_RAW_KEYS"] = "1";
  DoorProcess door({kDoorPath, "CFG.TXT", "/FD"}, env, directory.Path());
  ASSERT_TRUE(door.Start({&caller})) << door.StartError();

  auto pumpUntil = [&](const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      caller.Pump(20);
    }
    return true;
  };
  ASSERT_TRUE(pumpUntil([&] {
    return caller.Received().find("Your answer: ") != std::string::npos;
  })) << caller.ScreenText();
  // A UTF-8 caller's a-umlaut is a character typed: InputLine takes it as 132, and it goes
  // back to the caller in UTF-8.
  caller.Send("oäk\r");
  ASSERT_TRUE(pumpUntil([&] { return caller.Received().find("Raw keys: ") != std::string::npos; }))
      << caller.Received();
  EXPECT_NE(caller.Received().find("You said [oäk]"), std::string::npos) << caller.Received();
  caller.Send("ä═€\r");
  ASSERT_TRUE(pumpUntil([&] { return caller.Received().find("Key codes [") != std::string::npos; }))
      << caller.Received();
  // a-umlaut is 132 and the double bar 205; the euro sign has no CP437 form and is dropped.
  EXPECT_NE(caller.Received().find("Key codes [132 205]"), std::string::npos) << caller.Received();
  EXPECT_EQ(door.WaitForExitPumping(kWaitMs, {&caller}), 0);
}

}  // namespace
