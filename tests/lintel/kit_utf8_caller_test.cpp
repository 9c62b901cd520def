// Callers' character sets at the kit test door's prompt and in chat: a caller on a UTF-8
// terminal (LINTEL_CALLER_CHARSET=utf-8) types accented letters, which the kit takes as their
// CP437 bytes and shows the sysop in CP437; what a CP437 terminal sends above 127 is taken for
// line noise, as ever.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
namespace Keys = testsupport::Keys;

constexpr int kWaitMs = 30000;
const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";

class KitCharsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.WriteFile("CFG.TXT", "c:\\door.sys\r\nNightOwl\r\nSam\r\nSysop\r\n");
    std::vector<std::string> doorSys(52, "");
    doorSys[0] = "COM1:";
    doorSys[1] = "14400";
    doorSys[9] = "Jane Caller";
    doorSys[18] = "45";
    doorSys[19] = "GR";
    directory_.WriteFile("DOOR.SYS", testsupport::CrLfLines(doorSys));
  }

  // The kit door with `caller` on COM1 and `sysop` as the console (headless when null).
  void StartDoor(TestTerminal& caller, TestTerminal* sysop,
                 const std::map<std::string, std::string>& settings) {
    caller_ = &caller;
    sysop_ = sysop;
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_COM1"] = caller.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["KIT_RAW_KEYS"] = "1";
    for (const auto& [name, value] : settings) env[name] = value;
    door_ = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "CFG.TXT", "/FD"},
                                          env, directory_.Path());
    const bool started =
        sysop != nullptr ? door_->Start({&caller, sysop}) : door_->Start({&caller});
    ASSERT_TRUE(started) << door_->StartError();
  }

  bool PumpUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      caller_->Pump(10);
      if (sysop_ != nullptr) sysop_->Pump(10);
    }
    return true;
  }
  bool CallerGets(std::string_view text) {
    return PumpUntil([&] { return caller_->Received().find(text) != std::string::npos; });
  }
  bool Shows(const TestTerminal& terminal, int row, std::string_view text) {
    return PumpUntil([&] { return terminal.RowText(row).find(text) != std::string::npos; });
  }

  testsupport::TempDirectory directory_{"kit-charset"};
  TestTerminal* caller_ = nullptr;
  TestTerminal* sysop_ = nullptr;
  std::unique_ptr<DoorProcess> door_;
};

TEST_F(KitCharsetTest, AUtf8CallersUmlautIsTheCp437Byte132AndBadSequencesAreDropped) {
  TestTerminal caller(Encoding::Utf8);
  StartDoor(caller, nullptr, {{"LINTEL_CALLER_CHARSET", "utf-8"}});
  ASSERT_TRUE(CallerGets("Your answer: ")) << caller.ScreenText();
  // An a-umlaut, an overlong slash, a surrogate, a sequence cut short by the next letter, the
  // euro sign (no CP437 form).
  caller.Send("o\xc3\xa4\xc0\xaf\xed\xa0\x80\xe2\x82k€\r");
  ASSERT_TRUE(CallerGets("Raw keys: ")) << caller.Received();
  // Taken as 132, and back to the caller in UTF-8.
  EXPECT_NE(caller.Received().find("You said [oäk]"), std::string::npos) << caller.Received();
  caller.Send("ä═€\r");
  ASSERT_TRUE(CallerGets("Key codes [")) << caller.Received();
  // a-umlaut is 132 and the double bar 205; the euro sign has no CP437 form and is dropped.
  EXPECT_NE(caller.Received().find("Key codes [132 205]"), std::string::npos) << caller.Received();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller}), 0);
}

TEST_F(KitCharsetTest, ACp437CallersByte132IsIgnoredAtAPrompt) {
  TestTerminal caller(Encoding::Cp437);
  StartDoor(caller, nullptr, {});
  ASSERT_TRUE(CallerGets("Your answer: ")) << caller.ScreenText();
  caller.Send("o\x84k\r");
  ASSERT_TRUE(CallerGets("Raw keys: ")) << caller.Received();
  EXPECT_NE(caller.Received().find("You said [ok]"), std::string::npos) << caller.Received();
  caller.Send("\x84\r");
  ASSERT_TRUE(CallerGets("Key codes [")) << caller.Received();
  EXPECT_NE(caller.Received().find("Key codes [132]"), std::string::npos)
      << "the byte arrives; the prompt ignores it";
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller}), 0);
}

TEST_F(KitCharsetTest, AUtf8CallersGrusseInChatReachesTheSysopInCp437) {
  TestTerminal caller(Encoding::Utf8);
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(caller, &sysop, {{"LINTEL_CALLER_CHARSET", "utf-8"}});
  ASSERT_TRUE(CallerGets("Your answer: ")) << caller.ScreenText();
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(CallerGets("Sysop CHAT active at ")) << caller.ScreenText();
  caller.Send("Grüße");
  // Row 3, where the chat's lines begin; the screens' cells hold CP437 bytes.
  const std::string cp437 =
      "Gr\x81\xe1"
      "e";
  EXPECT_TRUE(Shows(sysop, 3, cp437)) << sysop.ScreenText();
  EXPECT_TRUE(Shows(caller, 3, cp437)) << caller.ScreenText();
  for (const char* letter : {"ü", "ß"}) {
    EXPECT_NE(caller.Received().find(letter), std::string::npos) << letter << " echoed in UTF-8";
  }
  sysop.Send(Keys::kEscape);
  ASSERT_TRUE(CallerGets("Sysop CHAT ended at "));
  door_->Kill();
}

}  // namespace
