// The kit door end to end from the sysop's side: chat and the shell in the middle of a call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/lintel/kit_door_fixture.h"

namespace kitdoor {
namespace {

// Two terminals drive one door here, and nothing orders input sent on one against input sent on
// the other. So each step waits for its effect on a screen before the other side acts.
TEST_F(KitDoorTest, SysopSeesTheCallerAndChatsInTheMiddleOfAnAnswer) {
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  StartDoor({"CFG.TXT", "/FD"}, &sysop);
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  // The caller's prompt says nothing about how far the sysop's console has been painted, so row 24
  // is polled before its parts are checked.
  ASSERT_TRUE(WaitUntil(
      sysop, [&] { return RowHolds(sysop, 24, kCallerName); }, kWaitMs))
      << sysop.ScreenText();
  EXPECT_TRUE(RowHolds(sysop, 24, "(14400E) " + kCallerName)) << sysop.RowText(24);
  EXPECT_TRUE(RowHolds(sysop, 24, "KITDOOR 1.0")) << sysop.RowText(24);

  // No Enter, so the answer stays open. Waiting for the echo makes sure the door has read it
  // before F10 arrives on the other terminal.
  caller_.Send("half");
  ASSERT_TRUE(caller_.WaitForText("Your answer: half", kWaitMs)) << caller_.ScreenText();
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(caller_.WaitForText("Sysop CHAT active at ", kWaitMs)) << caller_.ScreenText();
  EXPECT_FALSE(ScreenHolds(caller_, "Your answer:")) << caller_.ScreenText();

  caller_.Send("hi sysop");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(sysop.WaitForText("hi sysop", kWaitMs)) << sysop.ScreenText();
  // The caller's Enter is taken before the sysop types, or the two lines meet on one row.
  ASSERT_TRUE(WaitUntil(
      caller_, [&] { return caller_.CursorRow() > RowOf(caller_, "hi sysop"); }, kWaitMs))
      << caller_.ScreenText();
  sysop.Send("hello caller");
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("hello caller", kWaitMs)) << caller_.ScreenText();
  EXPECT_LT(RowOf(caller_, "hi sysop"), RowOf(caller_, "hello caller")) << caller_.ScreenText();
  sysop.Send(Keys::kEscape);
  ASSERT_TRUE(caller_.WaitForText("Sysop CHAT ended at ", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Press (ENTER) to Continue", kWaitMs)) << caller_.ScreenText();

  caller_.Send(Keys::kEnter);
  // The question is back as it was, the half answer with it, and the caller goes on.
  ASSERT_TRUE(WaitUntil(
      caller_,
      [&] { return ScreenHolds(caller_, "Your answer: half") && !ScreenHolds(caller_, "CHAT"); },
      kWaitMs))
      << caller_.ScreenText();
  EXPECT_TRUE(ScreenHolds(caller_, "RIP 0 ANSI -1")) << caller_.ScreenText();
  // Only " done" is typed now; with the kept "half" the door must hear "half done".
  AnswerAndExpectClosingTexts(" done", "half done");
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  ExpectDropFileReplacedOnce();
}

TEST_F(KitDoorTest, SysopShellRunsAndTheCallerIsWelcomedBack) {
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  const std::string marker = directory_.PathOf("SHELL.RAN").string();
  // Script and mode are set before StartDoor begins the directory watch, which would otherwise
  // report shell.sh as a change. The marker's full path makes the script independent of its
  // working directory.
  directory_.WriteFile("shell.sh", "#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n");
  ASSERT_EQ(chmod(directory_.PathOf("shell.sh").c_str(), 0755), 0);
  StartDoor({"CFG.TXT", "/FD"}, &sysop, {{"SHELL", directory_.PathOf("shell.sh").string()}});
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send("be");
  ASSERT_TRUE(caller_.WaitForText("Your answer: be", kWaitMs)) << caller_.ScreenText();

  sysop.Send(Keys::kF5);
  ASSERT_TRUE(caller_.WaitForText("Sysop has exited to DOS ...", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  // Read without waiting: the welcome back is expected only once the shell has ended, so the
  // marker must be complete by then.
  EXPECT_EQ(directory_.ReadFile("SHELL.RAN"), "ran\n");
  ASSERT_TRUE(caller_.WaitForText("Press (ENTER) to Continue", kWaitMs)) << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  // Both conditions are polled together, since a read may end halfway through the repaint.
  ASSERT_TRUE(WaitUntil(
      caller_,
      [&] { return ScreenHolds(caller_, "Your answer: be") && !ScreenHolds(caller_, "I'm back"); },
      kWaitMs))
      << caller_.ScreenText();
  // "be" from before the shell plus "right back" gives "beright back", with no blank between.
  AnswerAndExpectClosingTexts("right back", "beright back");
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  // The script's marker is the one change allowed besides DOOR.SYS.
  ExpectDropFileReplacedOnce({"SHELL.RAN"});
}

}  // namespace
}  // namespace kitdoor
