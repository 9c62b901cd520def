// The kit door end to end as a call ends without the caller's goodbye: the line drops, the BBS
// signals, the keyboard times out.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/lintel/kit_door_fixture.h"

namespace kitdoor {
namespace {

// The caller goes while the door waits at its prompt: the line drops, or the BBS signals.
struct CallerGoneCase {
  const char* name;
  bool onStdio;
  const char* lastTyped;  // typed on a held line, the door is stuck in a send until the end
  bool hangUp;
  std::vector<int> signals;
};
void PrintTo(const CallerGoneCase& c, std::ostream* out) {
  *out << c.name;
}

class KitDoorCallerGoneTest : public KitDoorTest,
                              public ::testing::WithParamInterface<CallerGoneCase> {};

TEST_P(KitDoorCallerGoneTest, EndsQuietlyAndWritesTheDropFileOnce) {
  const CallerGoneCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  callerOnStdio_ = c.onStdio;
  StartDoor({"CFG.TXT", "/FD"}, &sysop);
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send("half an ans");
  ASSERT_TRUE(caller_.WaitForText("Your answer: half an ans", kWaitMs)) << caller_.ScreenText();
  caller_.ClearReceived();
  if (*c.lastTyped != '\0') {
    // As XOFF holds a serial port (a pseudo-terminal gives the door no XON/XOFF).
    ASSERT_TRUE(caller_.StopOutput(true));
    caller_.Send(c.lastTyped);
    EXPECT_FALSE(caller_.WaitForText("half an answer", 1000)) << "the held line took the echo";
  }
  if (c.hangUp) caller_.HangUp();
  for (int signalNumber : c.signals) door_->SendSignal(signalNumber);

  ASSERT_TRUE(sysop.WaitForText("Carrier lost ... Loading " + kBbsName, kWaitMs))
      << sysop.ScreenText();
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using")) << sysop.ScreenText();
  EXPECT_EQ(caller_.Received().find("Thank you"), std::string::npos) << caller_.Received();
  ExpectDropFileReplacedOnce();
  ExpectDoorSysWithMinutesLeft({kMinutesAtStart, kMinutesAtStart - 1});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, KitDoorCallerGoneTest,
    ::testing::Values(CallerGoneCase{"LineDrops", false, "", true, {}},
                      CallerGoneCase{"HangUpSignal", false, "", false, {SIGHUP}},
                      CallerGoneCase{"HangUpThenTerminate", false, "", false, {SIGHUP, SIGTERM}},
                      CallerGoneCase{"StdioLineDrops", true, "", true, {}},
                      CallerGoneCase{"StoppedLineDrops", false, "wer", true, {}},
                      CallerGoneCase{"StoppedLineSignalled", false, "wer", false, {SIGHUP}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitDoorTest, KeyboardTimeOutEndsTheCallWithTheClosingTexts) {
  if (DoorProcess::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  WriteConfiguration();
  WriteDoorSys();
  // Twenty seconds a second: the five idle minutes pass in about fifteen.
  StartDoor({"CFG.TXT", "/FD"}, nullptr, {}, "+0 x20");
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  ASSERT_TRUE(caller_.WaitForText("Keyboard timeout after 5.0 minutes . . .", kTimeOutWaitMs))
      << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Thank you for using KITDOOR", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
      << caller_.ScreenText();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_LT(RowOf(caller_, "Keyboard timeout"), RowOf(caller_, "Thank you"));
  ExpectDropFileReplacedOnce();
  // Five minutes idle, the probe before them and the three seconds after, on the faster clock;
  // the minutes left are those of the last status refresh, at most 30 seconds before the end.
  ExpectDoorSysWithMinutesLeft({kMinutesAtStart - 4, kMinutesAtStart - 5, kMinutesAtStart - 6});
}

}  // namespace
}  // namespace kitdoor
