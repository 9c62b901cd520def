// The caller's line end to end, on the minimal kit door: a held line, the idle-time re-open
// on a stdio door's controlling terminal, and the BBS's hang-up signals wherever the door
// waits, in remote and in local sessions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;
namespace fixtures = testsupport::fixtures;

// Generous: every wait is for a condition, and the machine may be slow.
constexpr int kWaitMs = 30000;
// Five idle minutes of a clock twenty times as fast are about fifteen seconds.
constexpr int kTimeOutWaitMs = 75000;
constexpr const char* kTimeOutText = "Keyboard timeout after 5.0 minutes . . .";
const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";

class KitLineTest : public ::testing::Test {
 protected:
  // `connectSpeed` is DOOR.SYS line 2: "LOCAL" makes a local session.
  void WriteFiles(std::string connectSpeed = "14400") {
    directory_.WriteFile("CFG.TXT", "c:\\door.sys\r\nNightOwl\r\nSam\r\nSysop\r\n");
    doorSys_ = testsupport::CrLfLines(
        fixtures::With(fixtures::With(fixtures::DoorSysLines(), 1, "COM1:"), 2, connectSpeed));
    directory_.WriteFile("DOOR.SYS", doorSys_);
  }

  void StartDoor(std::vector<std::string> words, TestTerminal* console,
                 std::map<std::string, std::string> extra = {},
                 std::optional<std::string> faketime = std::nullopt) {
    if (faketime && DoorProcess::FaketimeLibrary().empty()) {
      GTEST_SKIP() << "libfaketime is not installed";
    }
    std::vector<std::string> args{kDoorPath};
    args.insert(args.end(), words.begin(), words.end());
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_COM1"] = onStdio_ ? "stdio" : caller_.SlavePath();
    env["LINTEL_CONSOLE"] = console != nullptr ? console->SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = directory_.Path();
    for (auto& [name, value] : extra) env[name] = value;
    writes_ = std::make_unique<testsupport::FileWrites>(directory_.Path());
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    if (faketime) door_->UseFaketime(*faketime);
    if (onStdio_) {
      // As a BBS runs a stdio door: the caller's pseudo-terminal, still cooked, is its
      // standard input and output and its controlling terminal.
      door_->SetStandardInput(caller_.SlavePath());
      door_->SetStandardOutput(caller_.SlavePath());
      door_->SetControllingTerminal(caller_.SlavePath());
    }
    bool started =
        console != nullptr ? door_->Start({&caller_, console}) : door_->Start({&caller_});
    ASSERT_TRUE(started) << door_->StartError();
  }

  std::optional<int> WaitForExit(TestTerminal* console = nullptr, int timeoutMs = kWaitMs) {
    if (console != nullptr) return door_->WaitForExitPumping(timeoutMs, {&caller_, console});
    return door_->WaitForExitPumping(timeoutMs, {&caller_});
  }

  // The drop file was written back once, by a rename, never where it stood.
  void ExpectDropFileWrittenBackOnce() {
    const std::vector<std::string> names = writes_->Events();
    EXPECT_EQ(std::count(names.begin(), names.end(), "moved DOOR.SYS"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "written DOOR.SYS"), 0);
    EXPECT_NE(directory_.ReadFile("DOOR.SYS"), std::nullopt);
    EXPECT_EQ(directory_.ReadFile("LINTEL.ERR"), std::nullopt);
  }

  TempDirectory directory_{"kit-line"};
  TestTerminal caller_;
  bool onStdio_ = false;
  std::string doorSys_;
  std::unique_ptr<testsupport::FileWrites> writes_;
  std::unique_ptr<DoorProcess> door_;
};

// A caller who holds the line and then says nothing is dropped as an idle one is: by XOFF on
// a pseudo-terminal (a key there, no flow control), or by a line that takes no bytes while
// the door sends (as XOFF holds a serial port), the keyboard time-out ends the call.
class KitLineHeldTest : public KitLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitLineHeldTest, ThenSilenceEndsWithTheKeyboardTimeOut) {
  const bool heldWhileSending = GetParam();
  {
    WriteFiles();
    StartDoor({"CFG.TXT", "/FD"}, nullptr, {}, "+0 x20");
    if (IsSkipped()) return;
    ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
    if (heldWhileSending) {
      ASSERT_TRUE(caller_.StopOutput(true));
      caller_.Send("held");  // the echo waits for the line
    } else {
      caller_.Send("\x13");
      ASSERT_TRUE(caller_.WaitForText(kTimeOutText, kTimeOutWaitMs)) << caller_.ScreenText();
    }
    EXPECT_EQ(WaitForExit(nullptr, kTimeOutWaitMs), 0) << door_->Output();
    ExpectDropFileWrittenBackOnce();
    if (!heldWhileSending) {
      EXPECT_TRUE(caller_.WaitForText("Thank you for using KITDOOR", 0)) << caller_.ScreenText();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Holds, KitLineHeldTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "LineTakesNoBytes" : "XoffOnAPseudoTerminal");
});

// The BBS's SIGTERM ends the door wherever it waits, as a dropped carrier does.
struct BlockedCase {
  const char* name;
  bool heldLine;    // blocked sending to a caller who takes nothing
  bool sysopShell;  // blocked in a program the door runs (the sysop's shell)
};
void PrintTo(const BlockedCase& c, std::ostream* out) {
  *out << c.name;
}

class KitLineBlockedTest : public KitLineTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(KitLineBlockedTest, SigtermEndsTheDoorAndTheDropFileIsWrittenOnce) {
  const BlockedCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  WriteFiles();
  const std::string started = directory_.PathOf("SHELL.RAN").string();
  directory_.WriteFile("shell.sh", "#!/bin/sh\n: > '" + started + "'\nexec sleep 1000\n");
  ASSERT_EQ(chmod(directory_.PathOf("shell.sh").c_str(), 0755), 0);
  StartDoor({"CFG.TXT", "/FD"}, &sysop, {{"SHELL", directory_.PathOf("shell.sh").string()}});
  ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
  if (c.heldLine) {
    ASSERT_TRUE(caller_.StopOutput(true));
    caller_.Send("held");
  }
  if (c.sysopShell) {
    sysop.Send(Keys::kF5);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!directory_.ReadFile("SHELL.RAN") && std::chrono::steady_clock::now() < deadline) {
      caller_.Pump(20);
      sysop.Pump(20);
    }
    ASSERT_TRUE(directory_.ReadFile("SHELL.RAN")) << "the shell never ran";
  }
  // The door is where the case puts it (the held echo has had its time to be refused).
  caller_.Pump(300);
  ASSERT_TRUE(door_->IsRunning());
  door_->SendSignal(SIGTERM);
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  ExpectDropFileWrittenBackOnce();
  EXPECT_TRUE(sysop.WaitForText("Carrier lost ...", 0)) << sysop.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Waits, KitLineBlockedTest,
                         ::testing::Values(BlockedCase{"AtThePrompt", false, false},
                                           BlockedCase{"SendingToAHeldLine", true, false},
                                           BlockedCase{"InTheSysopsShell", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stdio door whose pseudo-terminal is its controlling terminal, cooked as the BBS left it:
// the caller's Ctrl-C all through both idle re-open windows (50-55 and 110-115 seconds idle)
// neither ends the door nor is a key, and a key typed in the second window is echoed once.
TEST_F(KitLineTest, TheIdleReopenKeepsAStdioLineRaw) {
  onStdio_ = true;
  WriteFiles();
  // Ten seconds a second: the windows come 5 and 11 seconds after the prompt.
  constexpr int kSpeed = 10;
  StartDoor({"CFG.TXT", "/FD"}, nullptr, {}, "+0 x10");
  if (IsSkipped()) return;
  ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
  caller_.ClearReceived();
  const auto prompt = std::chrono::steady_clock::now();
  auto idleSeconds = [&] {
    auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - prompt);
    return static_cast<double>(real.count()) * kSpeed / 1000.0;
  };
  bool typed = false;
  while (idleSeconds() < 118 && door_->IsRunning()) {
    caller_.Send("\x03");
    if (!typed && idleSeconds() >= 111) {
      caller_.Send("k");
      typed = true;
    }
    caller_.Pump(20);
  }
  ASSERT_TRUE(door_->IsRunning()) << "the door ended: " << door_->Output();
  ASSERT_TRUE(typed);
  ASSERT_TRUE(caller_.WaitForText("Your answer: k", kWaitMs)) << caller_.ScreenText();
  caller_.Pump(200);
  EXPECT_EQ(std::count(caller_.Received().begin(), caller_.Received().end(), 'k'), 1)
      << caller_.Received();
  EXPECT_EQ(caller_.Received().find("^C"), std::string::npos) << "the tty echoed Ctrl-C";
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [k]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDropFileWrittenBackOnce();
}

// A local session ends on SIGTERM as on the sysop's F8: with a drop file (a LOCAL connect
// speed) the closing texts and the write-back, on the command line's LOCAL no file at all.
class KitLineLocalTest : public KitLineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitLineLocalTest, SigtermEndsTheSessionAsF8Does) {
  const bool fromDropFile = GetParam();
  {
    TestTerminal sysop(Encoding::Utf8);
    if (fromDropFile) WriteFiles("LOCAL");
    StartDoor({fromDropFile ? "CFG.TXT" : "LOCAL"}, &sysop);
    ASSERT_TRUE(sysop.WaitForText("Your answer: ", kWaitMs)) << sysop.ScreenText();
    door_->SendSignal(SIGTERM);
    EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
    if (fromDropFile) {
      ExpectDropFileWrittenBackOnce();
      EXPECT_TRUE(sysop.WaitForText("Thank you for using KITDOOR", 0)) << sysop.ScreenText();
    } else {
      EXPECT_EQ(writes_->Events(), std::vector<std::string>{});
      EXPECT_TRUE(sysop.WaitForText("Returning you to DOS", 0)) << sysop.ScreenText();
    }
    EXPECT_FALSE(sysop.WaitForText("Carrier lost", 0)) << sysop.ScreenText();
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, KitLineLocalTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "DropFileWithLocalSpeed" : "LocalOnTheCommandLine");
});

}  // namespace
