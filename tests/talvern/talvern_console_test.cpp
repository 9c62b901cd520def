// The sysop's console during whole calls of the built door: names that hold control sequences
// libvterm cannot take, the picture left on the sysop's terminal after the end, and sysop
// terminals of other sizes. The caller's line and the console are pseudo-terminals; the clock
// runs ten times fast under libfaketime.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

constexpr int kWaitMs = 40000;

// "EVIL", then a control sequence of 30 parameters: more than libvterm 0.1.4 takes.
const std::string kEvilName = "EVIL\x1b[" + std::string(30, ';') + "m";

class TalvernConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
  }

  void SetCallerName(const std::string& name) {
    std::vector<std::string> lines =
        testsupport::SplitCrLf(directory_.ReadFile("node1/DOOR.SYS").value_or(""));
    ASSERT_GE(lines.size(), 10u);
    lines[9] = name;
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    directory_.WriteFile("node1/DOOR.SYS", text);
  }

  // A remote call (or "talvern LOCAL" with `words`), the console on `sysop` or headless.
  void StartDoor(TestTerminal* sysop, std::vector<std::string> words = {"TALVERN.CFG", "/FD"}) {
    sysop_ = sysop;
    std::vector<std::string> args{kDoorPath};
    args.insert(args.end(), words.begin(), words.end());
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    door_->UseFaketime("+0 x10");
    const bool started =
        sysop != nullptr ? door_->Start({&caller_, sysop}) : door_->Start({&caller_});
    ASSERT_TRUE(started) << door_->StartError();
  }

  bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      caller_.Pump(10);
      if (sysop_ != nullptr) sysop_->Pump(10);
    }
    return true;
  }

  std::optional<int> WaitForExit() {
    if (sysop_ != nullptr) return door_->WaitForExitPumping(kWaitMs, {&caller_, sysop_});
    return door_->WaitForExitPumping(kWaitMs, {&caller_});
  }

  void Type(std::string_view keys) {
    mark_ = caller_.Received().size();
    caller_.Send(keys);
  }
  void Answer(std::string_view answer) { Type(std::string(answer) + std::string(Keys::kEnter)); }

  ::testing::AssertionResult CallerGets(std::string_view bytes) {
    if (PumpUntil([&] { return caller_.Received().find(bytes, mark_) != std::string::npos; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the caller never got \"" << bytes << "\":\n"
                                         << caller_.ScreenText() << "\nprogram output:\n"
                                         << door_->Output();
  }

  static bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
    for (int row = 1; row <= terminal.Rows(); ++row) {
      if (terminal.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  void BannerAndMenu() {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(CallerGets(kPrompt));
  }

  void Quit() {
    Answer("Q");
    ASSERT_TRUE(CallerGets(kNotifyText));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(PumpUntil([&] { return ScreenHolds(caller_, kReload); })) << caller_.ScreenText();
  }

  TempDirectory directory_{"talvern-console"};
  TestTerminal caller_;
  TestTerminal* sysop_ = nullptr;
  std::unique_ptr<DoorProcess> door_;
  size_t mark_ = 0;
};

// A caller whose name holds 30 parameters signs up; V then shows the list holding that name,
// and the call ends as any other, with the drop file written back. Headless and on a sysop's
// terminal: the console keeps the screen in both.
class TalvernHostileNameTest : public TalvernConsoleTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(TalvernHostileNameTest, SignsUpViewsTheListAndEndsNormally) {
  const bool onTerminal = GetParam();
  SetCallerName(kEvilName);
  TestTerminal sysop(Encoding::Utf8);
  const std::string doorSysBefore = directory_.ReadFile("node1/DOOR.SYS").value_or("");
  StartDoor(onTerminal ? &sysop : nullptr);
  BannerAndMenu();
  Answer("A");
  ASSERT_TRUE(CallerGets(kAdded));
  ASSERT_TRUE(CallerGets(kPrompt));
  ASSERT_NE(directory_.ReadFile("TALVERN.BAT").value_or("").find("VORDIX EVIL"), std::string::npos);

  Answer("V");
  ASSERT_TRUE(CallerGets("VORDIX EVIL"));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kPrompt));
  Quit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  // Written back: the minutes left change, so the file is not the one given.
  EXPECT_NE(directory_.ReadFile("node1/DOOR.SYS").value_or(""), doorSysBefore);
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Consoles, TalvernHostileNameTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "OnTheSysopsTerminal" : "Headless");
                         });

// After the door has ended the sysop still sees its last texts.
TEST_F(TalvernConsoleTest, TheLastScreenStaysOnTheSysopsTerminal) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, {"LOCAL"});
  auto sysopSees = [&](std::string_view text) {
    return PumpUntil([&] { return ScreenHolds(sysop, text); });
  };
  ASSERT_TRUE(sysopSees(kEnterPrompt)) << sysop.ScreenText();
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(sysopSees(kPrompt)) << sysop.ScreenText();
  sysop.Send("Q\r");
  ASSERT_TRUE(sysopSees("See you tonight!")) << sysop.ScreenText();
  ASSERT_TRUE(sysopSees(kEnterPrompt)) << sysop.ScreenText();
  sysop.Send(Keys::kEnter);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  sysop.Pump(100);
  EXPECT_TRUE(ScreenHolds(sysop, "Returning you to DOS")) << sysop.ScreenText();
  // The cursor waits below the picture, for the sysop's prompt.
  EXPECT_GT(sysop.CursorRow(), 1);
}

// A sysop's terminal of 70 x 20 shows the top-left part of the screen, row for row as the
// caller sees it, and the size needed on its last row; made 80 x 25 mid-call, it shows all.
TEST_F(TalvernConsoleTest, ASmallSysopTerminalShowsTheTopLeftPartAndTheSizeNeeded) {
  TestTerminal sysop(Encoding::Utf8, 20, 70);
  StartDoor(&sysop);
  BannerAndMenu();
  auto topLeftMatches = [&] {
    for (int row = 1; row <= 19; ++row) {
      if (sysop.RowText(row) != caller_.RowText(row).substr(0, 70)) return false;
    }
    return true;
  };
  EXPECT_TRUE(PumpUntil([&] { return topLeftMatches() && ScreenHolds(sysop, "80 x 25"); }))
      << "sysop:\n"
      << sysop.ScreenText() << "\ncaller:\n"
      << caller_.ScreenText();
  EXPECT_NE(sysop.RowText(20).find("80 x 25"), std::string::npos) << sysop.ScreenText();
  EXPECT_NE(sysop.RowText(20).find("70 x 20"), std::string::npos) << sysop.ScreenText();

  sysop.Resize(25, 80);
  auto wholeScreen = [&] {
    for (int row = 1; row <= 23; ++row) {
      if (sysop.RowText(row) != caller_.RowText(row)) return false;
    }
    return !ScreenHolds(sysop, "80 x 25") &&
           sysop.RowText(24).find("John Doe") != std::string::npos;
  };
  EXPECT_TRUE(PumpUntil(wholeScreen)) << "sysop:\n"
                                      << sysop.ScreenText() << "\ncaller:\n"
                                      << caller_.ScreenText();
  Quit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
}

}  // namespace
