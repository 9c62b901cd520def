// The door's keys as whole calls: both sides typing at once in chat, DEL as Backspace at the
// menu, and a caller who idles at the menu, on pseudo-terminals with a sped-up clock.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::FileWrites;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 60000;

bool PumpUntil(const std::vector<TestTerminal*>& terminals, const std::function<bool()>& condition,
               int timeoutMs = kWaitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    for (TestTerminal* terminal : terminals) terminal->Pump(terminals.size() == 1 ? 50 : 10);
  }
  return true;
}

class TalvernKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    doorSys_ = directory_.ReadFile("node1/DOOR.SYS").value_or("");
  }

  // "talvern TALVERN.CFG /FD", the caller on COM1, the sysop's console on `sysop` (headless
  // when null), on a clock `speed` times as fast.
  void StartDoor(TestTerminal* sysop, const std::string& speed) {
    sysop_ = sysop;
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    writes_ = std::make_unique<FileWrites>(directory_.PathOf("node1").string());
    door_ = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "TALVERN.CFG", "/FD"},
                                          env, directory_.Path());
    door_->UseFaketime("+0 x" + speed);
    bool ok = sysop != nullptr ? door_->Start({&caller_, sysop}) : door_->Start({&caller_});
    ASSERT_TRUE(ok) << door_->StartError();
  }

  std::vector<TestTerminal*> Terminals() {
    if (sysop_ != nullptr) return {&caller_, sysop_};
    return {&caller_};
  }

  ::testing::AssertionResult CallerGets(std::string_view bytes) {
    if (PumpUntil(Terminals(),
                  [&] { return caller_.Received().find(bytes, mark_) != std::string::npos; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "waited for \"" << bytes << "\"; screen:\n"
                                         << caller_.ScreenText() << "\nprogram output:\n"
                                         << door_->Output();
  }

  ::testing::AssertionResult CallerShows(std::string_view text) {
    auto shows = [&] {
      for (int row = 1; row <= TestTerminal::kRows; ++row) {
        if (caller_.RowText(row).find(text) != std::string::npos) return true;
      }
      return false;
    };
    if (PumpUntil(Terminals(), shows)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the caller's screen lacks \"" << text << "\":\n"
                                         << caller_.ScreenText();
  }

  void Type(std::string_view keys) {
    mark_ = caller_.Received().size();
    caller_.Send(keys);
  }

  // Past the banner's Enter prompt to the ANSI menu's question.
  void ToTheMenu() {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(CallerGets(kPrompt));
  }

  std::optional<int> WaitForExit() {
    if (sysop_ != nullptr) return door_->WaitForExitPumping(kWaitMs, {&caller_, sysop_});
    return door_->WaitForExitPumping(kWaitMs, {&caller_});
  }

  TempDirectory directory_{"talvern-keys"};
  TestTerminal caller_;
  TestTerminal* sysop_ = nullptr;
  std::string doorSys_;
  size_t mark_ = 0;
  std::unique_ptr<FileWrites> writes_;
  std::unique_ptr<DoorProcess> door_;
};

// The counts of lower-case and upper-case letters on rows `from` to 23 of a screen.
std::pair<size_t, size_t> LettersOn(const TestTerminal& terminal, int from) {
  size_t lower = 0;
  size_t upper = 0;
  for (int row = from; row <= 23; ++row) {
    for (char c : terminal.RowText(row)) {
      if (std::islower(static_cast<unsigned char>(c))) ++lower;
      if (std::isupper(static_cast<unsigned char>(c))) ++upper;
    }
  }
  return {lower, upper};
}

// Both sides type a line at once, as fast as their terminals send, and go on after their
// Enter: every character arrives on both screens.
TEST_F(TalvernKeysTest, ChatWithBothSidesTypingAtOnceLosesNothing) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, "2");
  ToTheMenu();
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(CallerGets("Sysop CHAT active at "));

  std::string callerLine;
  std::string sysopLine;
  size_t letters = 0;
  for (int i = 0; i < 120; ++i) {
    // Words, so the lines wrap at a blank.
    const bool blank = i % 6 == 5;
    letters += blank ? 0 : 1;
    callerLine += blank ? ' ' : static_cast<char>('a' + i % 26);
    sysopLine += blank ? ' ' : static_cast<char>('A' + i % 26);
  }
  // Side by side, in pieces, without waiting for the echo in between.
  for (size_t at = 0; at < callerLine.size(); at += 10) {
    caller_.Send(callerLine.substr(at, 10));
    sysop.Send(sysopLine.substr(at, 10));
  }
  caller_.Send(Keys::kEnter);
  sysop.Send(Keys::kEnter);
  caller_.Send("zz");
  sysop.Send("ZZ");

  const std::pair<size_t, size_t> everything{letters + 2, letters + 2};
  for (TestTerminal* screen : {&caller_, &sysop}) {
    SCOPED_TRACE(screen == &caller_ ? "the caller's screen" : "the sysop's screen");
    EXPECT_TRUE(PumpUntil(Terminals(), [&] { return LettersOn(*screen, 3) == everything; }))
        << LettersOn(*screen, 3).first << " lower, " << LettersOn(*screen, 3).second
        << " upper on\n"
        << screen->ScreenText();
  }
  sysop.Send(Keys::kEscape);
  ASSERT_TRUE(CallerGets("Sysop CHAT ended at "));
  door_->Kill();
}

// Most terminals send DEL for Backspace: "x", DEL, "Q", Enter is Q.
TEST_F(TalvernKeysTest, DelErasesAtTheMenu) {
  StartDoor(nullptr, "10");
  ToTheMenu();
  Type(std::string("x") + std::string(Keys::kBackspace) + "Q" + std::string(Keys::kEnter));
  ASSERT_TRUE(CallerGets(kNotifyText));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
}

// The menu asks again every 120 seconds; a caller who types nothing is still dropped after
// the 300-second keyboard time-out, with its text, and the drop file is written back once.
TEST_F(TalvernKeysTest, AnIdleCallerAtTheMenuIsDroppedAfterTheKeyboardTimeOut) {
  StartDoor(nullptr, "20");
  ToTheMenu();
  mark_ = caller_.Received().size();
  ASSERT_TRUE(CallerGets(kTimeOutText));
  // Asked again twice meanwhile (at 120 and 240 seconds), so the time-out is not the menu's.
  const std::string idle = caller_.Received().substr(mark_);
  size_t asked = 0;
  for (size_t at = idle.find(kPrompt); at != std::string::npos; at = idle.find(kPrompt, at + 1)) {
    ++asked;
  }
  EXPECT_GE(asked, 2u);
  ASSERT_TRUE(CallerShows("Please wait while Harbour Lights BBS reloads."));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(writes_->Of("DOOR.SYS"), 1);
  EXPECT_NE(directory_.ReadFile("node1/DOOR.SYS"), doorSys_) << "the minutes left go back";
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

}  // namespace
