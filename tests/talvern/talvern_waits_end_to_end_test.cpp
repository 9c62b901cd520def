// The door's own waits as whole calls: the keyboard time-out counts only the caller's
// idleness (a slow line, the sysop's long PAUSE), PAUSE ends on a key of either keyboard, a
// hang-up ends any wait at once, and the abort keys stop a screen on a slow line.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::FileWrites;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 60000;
const std::string kMonitorPath = LINTEL_BINARY_DIR "/bin/lintel-monitor";
constexpr std::string_view kPause = "Press any key to continue";

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool PumpUntil(const std::vector<TestTerminal*>& terminals, const std::function<bool()>& condition,
               int timeoutMs = kWaitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    for (TestTerminal* terminal : terminals) terminal->Pump(10);
  }
  return true;
}

// An event list of `lines` callers, about 30 bytes each.
std::string LongEventList(int lines) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    std::string line = "VORDIX CALLER NUMBER " + std::to_string(100000 + i);
    line.append(14 - line.size() % 14, ' ');
    list += line + "/TALVERN\r\n";
  }
  return list;
}

class TalvernWaitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
  }

  // "talvern TALVERN.CFG /FD", the caller on COM1, the sysop's console on `sysop` (headless
  // when null), on a clock `speed` times as fast.
  void StartDoor(TestTerminal* sysop, int speed) {
    sysop_ = sysop;
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    env["LINTEL_MONITOR_DIR"] = directory_.PathOf("monitor").string();
    writes_ = std::make_unique<FileWrites>(directory_.PathOf("node1").string());
    door_ = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "TALVERN.CFG", "/FD"},
                                          env, directory_.Path());
    door_->UseFaketime("+0 x" + std::to_string(speed));
    const bool ok = sysop != nullptr ? door_->Start({&caller_, sysop}) : door_->Start({&caller_});
    ASSERT_TRUE(ok) << door_->StartError();
  }

  // lintel-monitor attached to node 1 on `terminal`, as a sysop runs it in a terminal.
  void AttachMonitor(TestTerminal& terminal) {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_MONITOR_DIR"] = directory_.PathOf("monitor").string();
    monitor_ = std::make_unique<DoorProcess>(std::vector<std::string>{kMonitorPath, "1"}, env,
                                             directory_.Path());
    monitor_->SetStandardInput(terminal.SlavePath());
    monitor_->SetStandardOutput(terminal.SlavePath());
    monitor_->SetControllingTerminal(terminal.SlavePath());
    ASSERT_TRUE(monitor_->Start({&terminal})) << monitor_->StartError();
    watchers_.push_back(&terminal);
  }

  std::vector<TestTerminal*> Terminals() {
    std::vector<TestTerminal*> all{&caller_};
    if (sysop_ != nullptr) all.push_back(sysop_);
    all.insert(all.end(), watchers_.begin(), watchers_.end());
    return all;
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

  // `terminal`'s screen shows `text`, or was sent it since `from`.
  ::testing::AssertionResult Sees(TestTerminal& terminal, std::string_view text, size_t from = 0) {
    if (PumpUntil(Terminals(), [&] {
          return terminal.ScreenText().find(text) != std::string::npos ||
                 terminal.Received().find(text, from) != std::string::npos;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the screen lacks \"" << text << "\":\n"
                                         << terminal.ScreenText();
  }

  // Takes in what comes for `ms` of real time.
  void PumpFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      for (TestTerminal* terminal : Terminals()) terminal->Pump(10);
    }
  }

  void Type(std::string_view keys) {
    mark_ = caller_.Received().size();
    caller_.Send(keys);
  }
  void Answer(std::string_view answer) { Type(std::string(answer) + std::string(Keys::kEnter)); }

  // Keys of the caller that do not take in the door's output meanwhile (a slow reader).
  void TypeWithoutReading(std::string_view keys) {
    ASSERT_EQ(write(caller_.MasterFd(), keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // The caller's terminal takes in what the door sends at `bytesPerSecond`, in tenths of a
  // second, until what it read holds `until` (true) or `timeoutMs` passes (false).
  bool ReadSlowly(int bytesPerSecond, std::string& read, std::string_view until,
                  int timeoutMs = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const size_t step = static_cast<size_t>(bytesPerSecond / 10);
    std::vector<char> buffer(step);
    auto next = Clock::now();
    while (read.find(until) == std::string::npos) {
      if (Clock::now() >= deadline) return false;
      size_t taken = 0;
      while (taken < step) {
        const ssize_t got = ::read(caller_.MasterFd(), buffer.data(), step - taken);
        if (got <= 0) break;
        read.append(buffer.data(), static_cast<size_t>(got));
        taken += static_cast<size_t>(got);
      }
      next += std::chrono::milliseconds(100);
      std::this_thread::sleep_until(next);
    }
    return true;
  }

  // Past the banner's Enter prompt to the ANSI menu's question.
  void ToTheMenu() {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(CallerGets(kPrompt));
  }

  // Q at the ANSI menu and the closing screens, then the door's end.
  void QuitNormally() {
    Answer("Q");
    ASSERT_TRUE(CallerGets(kNotifyText));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(Sees(caller_, kReload));
    EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
    EXPECT_EQ(writes_->Of("DOOR.SYS"), 1);
  }

  TempDirectory directory_{"talvern-waits"};
  TestTerminal caller_;
  TestTerminal* sysop_ = nullptr;
  std::vector<TestTerminal*> watchers_;
  size_t mark_ = 0;
  std::unique_ptr<FileWrites> writes_;
  std::unique_ptr<DoorProcess> door_;
  std::unique_ptr<DoorProcess> monitor_;
};

// V of a long list to a caller whose line takes 8,000 bytes a second: the send lasts longer
// than the keyboard time-out on the sped-up clock, yet that is the door's busy time, not the
// caller's idleness, and the caller stays to answer the prompts after it.
TEST_F(TalvernWaitsTest, ASlowLineViewingTheListKeepsTheCaller) {
  directory_.WriteFile("TALVERN.BAT", LongEventList(3000));
  StartDoor(nullptr, 40);
  ToTheMenu();
  TypeWithoutReading("V\r");
  std::string read;
  // 90 KB: about 11 seconds, 450 seconds of the door's clock; the pseudo-terminal's own
  // buffer (some 18 KB) is what is left to read once the door's send is done.
  ASSERT_TRUE(ReadSlowly(8000, read, kEnterPrompt)) << read.substr(0, 400);
  EXPECT_EQ(read.find(kTimeOutText), std::string::npos);
  EXPECT_NE(read.find("VORDIX CALLER NUMBER 102999"), std::string::npos);
  // Enter at each prompt until the menu asks again.
  const size_t afterList = caller_.Received().size();
  Type(Keys::kEnter);
  ASSERT_TRUE(PumpUntil(Terminals(), [&] {
    const std::string since = caller_.Received().substr(mark_);
    if (since.find(kPrompt) != std::string::npos) return true;
    if (since.find(kEnterPrompt) != std::string::npos) Type(Keys::kEnter);
    return false;
  })) << caller_.Received().substr(afterList);
  EXPECT_EQ(caller_.Received().find(kTimeOutText), std::string::npos);
  QuitNormally();
  EXPECT_EQ(caller_.Received().find(kTimeOutText), std::string::npos);
}

// Key 1: the sysop's bulletin waits at its PAUSE for 320 seconds of the door's clock. The
// caller waited for the sysop, not idly: back at the menu the call goes on.
TEST_F(TalvernWaitsTest, ALongPauseOfTheBulletinKeepsTheCaller) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, 40);
  ToTheMenu();
  const size_t sysopMark = sysop.Received().size();
  Answer("1");
  ASSERT_TRUE(Sees(sysop, kPause, sysopMark));
  PumpFor(8000);  // 320 seconds of the door's clock
  sysop.Send("x");
  ASSERT_TRUE(CallerGets(kAnsiMenuText));
  ASSERT_TRUE(CallerGets(kPrompt));
  PumpFor(2000);  // 80 seconds more at the menu
  EXPECT_EQ(caller_.Received().find(kTimeOutText), std::string::npos);
  ASSERT_TRUE(door_->IsRunning());
  QuitNormally();
  EXPECT_EQ(caller_.Received().find(kTimeOutText), std::string::npos);
}

// PAUSE ends on a key of the attached monitor, on a headless node and on one with its own
// console, and not before: the menu comes back only after that key.
class TalvernPauseMonitorTest : public TalvernWaitsTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(TalvernPauseMonitorTest, AMonitorsKeyEndsThePause) {
  const bool withConsole = GetParam();
  TestTerminal console(Encoding::Utf8);
  StartDoor(withConsole ? &console : nullptr, 10);
  ToTheMenu();
  TestTerminal monitor(Encoding::Utf8);
  AttachMonitor(monitor);
  ASSERT_TRUE(Sees(monitor, std::string(kPrompt)));
  const size_t monitorMark = monitor.Received().size();
  Answer("1");
  ASSERT_TRUE(Sees(monitor, kPause, monitorMark));
  PumpFor(1500);
  EXPECT_EQ(caller_.Received().find(kAnsiMenuText, mark_), std::string::npos)
      << "the menu came back before a key";
  monitor.Send("x");
  ASSERT_TRUE(CallerGets(kAnsiMenuText));
  ASSERT_TRUE(CallerGets(kPrompt));
  QuitNormally();
}

INSTANTIATE_TEST_SUITE_P(Nodes, TalvernPauseMonitorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithConsole" : "Headless"; });

// The caller hangs up while the door waits on its own: the wait ends at once, and the call
// ends as on a lost carrier, with the drop file written back once. On a real-time clock, so
// each wait would last its full seconds otherwise.
enum class Moment { kPause, kAddedNotice, kClosingPause };

struct HangUpCase {
  const char* name;
  Moment moment;
};

class TalvernHangUpWaitTest : public TalvernWaitsTest,
                              public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(TalvernHangUpWaitTest, EndsTheDoorWithinASecond) {
  const HangUpCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, 1);
  ToTheMenu();
  switch (c.moment) {
    case Moment::kPause: {
      const size_t sysopMark = sysop.Received().size();
      Answer("1");
      ASSERT_TRUE(Sees(sysop, kPause, sysopMark));
      break;
    }
    case Moment::kAddedNotice:
      Answer("A");
      ASSERT_TRUE(CallerGets(kAdded));
      break;
    case Moment::kClosingPause:
      Answer("Q");
      ASSERT_TRUE(CallerGets(kNotifyText));
      ASSERT_TRUE(CallerGets(kEnterPrompt));
      Type(Keys::kEnter);
      ASSERT_TRUE(CallerGets("Talvern hands you back to the BBS now."));
      break;
  }
  const auto hungUp = Clock::now();
  caller_.HangUp();
  const std::optional<int> exit = door_->WaitForExitPumping(kWaitMs, {&sysop});
  const int64_t tookMs = MsSince(hungUp);
  EXPECT_EQ(exit, 0) << door_->Output();
  EXPECT_LT(tookMs, 1000);
  EXPECT_EQ(writes_->Of("DOOR.SYS"), 1);
  EXPECT_NE(sysop.Received().find("Carrier lost ..."), std::string::npos) << sysop.ScreenText();
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

INSTANTIATE_TEST_SUITE_P(Moments, TalvernHangUpWaitTest,
                         ::testing::Values(HangUpCase{"DuringThePause", Moment::kPause},
                                           HangUpCase{"DuringTheAddedNotice", Moment::kAddedNotice},
                                           HangUpCase{"DuringTheClosingPause",
                                                      Moment::kClosingPause}),
                         [](const auto& info) { return std::string(info.param.name); });

// Q while a long list goes to a caller whose terminal takes 2,000 bytes a second: the rest of
// the screen stops within about two seconds of the key, and the Enter prompt follows.
TEST_F(TalvernWaitsTest, AnAbortKeyStopsAScreenOnASlowLine) {
  directory_.WriteFile("TALVERN.BAT", LongEventList(2000));  // about 60 KB
  StartDoor(nullptr, 10);
  ToTheMenu();
  TypeWithoutReading("V\r");
  std::string read;
  ASSERT_TRUE(ReadSlowly(2000, read, "VORDIX CALLER NUMBER 100100")) << read.substr(0, 400);
  // Three more seconds of the list, so the door has measured the line.
  const size_t before = read.size();
  ReadSlowly(2000, read, "VORDIX CALLER NUMBER 101999", 3000);
  ASSERT_GT(read.size(), before + 4000);
  TypeWithoutReading("Q");
  const auto pressed = Clock::now();
  const size_t atKey = read.size();
  ASSERT_TRUE(ReadSlowly(2000, read, kEnterPrompt)) << read.substr(read.size() - 400);
  const int64_t tookMs = MsSince(pressed);
  const size_t afterKey = read.find(kEnterPrompt, atKey) - atKey;
  EXPECT_EQ(read.find("VORDIX CALLER NUMBER 101999"), std::string::npos) << "the list stopped";
  // What the door could not drop is the pseudo-terminal's own 4 KB receive buffer on the
  // terminal's side: two seconds of this line by itself.
  EXPECT_LT(tookMs, 2500) << afterKey << " bytes came after the key";
  EXPECT_LT(afterKey, 4096u + 1000u);
  door_->Kill();
}

}  // namespace
