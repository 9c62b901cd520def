// The sysop monitor end to end: the kit door runs headless (no local console) with a test
// caller on COM1, and lintel-monitor lists it and attaches a test terminal to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/monitor/monitor_test_fixture.h"

namespace {

using namespace monitortest;

TEST_F(MonitorTest, ListsAttachesChatsAndDetachesWhileTheCallGoesOn) {
  StartDoor();
  struct stat info {};
  ASSERT_EQ(stat(monitorDirectory_.c_str(), &info), 0);
  // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700, with nothing
  // for group or others.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(Sockets().size(), 1u);

  const std::string listing = RunListing();
  EXPECT_NE(listing.find(kCallerName), std::string::npos) << listing;
  EXPECT_NE(listing.find("DOOR.SYS"), std::string::npos) << listing;
  // The process id must follow the 1 directly, which ties the listed row to the door started here.
  EXPECT_NE(listing.find("   1  " + std::to_string(door_->Pid())), std::string::npos) << listing;

  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop);
  // The node's local screen, the status rows included.
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    // Both parts are waited for together because the check after this reads row 24 at once,
    // without a wait of its own.
    return ScreenHolds(sysop, "Your answer:") &&
           sysop.RowText(24).find(kCallerName) != std::string::npos;
  })) << sysop.ScreenText();
  EXPECT_NE(sysop.RowText(24).find("KITDOOR 1.0"), std::string::npos) << sysop.RowText(24);

  // No Enter is sent, so the chat interrupts an unfinished answer. The text has to come back after
  // the chat, and " done" later completes it to "half done".
  caller_.Send("half");
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return ScreenHolds(sysop, "Your answer: half");
  })) << sysop.ScreenText();
  sysop.Send(Keys::kUp);
  sysop.Send(Keys::kUp);
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(caller_.WaitForText("Sysop CHAT active at ", kWaitMs)) << caller_.ScreenText();
  caller_.Send("hi sysop");
  caller_.Send(Keys::kEnter);
  // The caller's line is done (the cursor is past it) before the sysop answers.
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    // The cursor's own row is left out, because a line still being typed there would match too
    // early.
    for (int row = 1; row < sysop.CursorRow(); ++row) {
      if (sysop.RowText(row).find("hi sysop") != std::string::npos) return true;
    }
    return false;
  })) << sysop.ScreenText();
  sysop.Send("hello caller");
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("hello caller", kWaitMs)) << caller_.ScreenText();
  sysop.Send(Keys::kEscape);
  // Leaving the chat puts up a prompt that waits for the caller, so the question returns after the
  // caller's Enter, not straight after the sysop's Escape.
  ASSERT_TRUE(caller_.WaitForText("Press (ENTER) to Continue", kWaitMs)) << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    // The second condition makes sure the chat screen has really been replaced, not just that the
    // question appears somewhere on it.
    return ScreenHolds(caller_, "Your answer: half") && !ScreenHolds(caller_, "CHAT");
  })) << caller_.ScreenText();

  // Ctrl-] leaves; the call is untouched.
  sysop.Send("\x1d");
  // The monitor ends with 0 while the door still runs; the lines after this finish the call
  // without it.
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
  caller_.Send(" done");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [half done]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
  // Two presses of Up: ten minutes more.
  const int left = DoorSysMinutesLeft();
  // Each Up adds five minutes, so two make ten. One less is accepted because a minute of the call
  // may run out before the door writes the file.
  EXPECT_TRUE(left == kMinutesAtStart + 10 || left == kMinutesAtStart + 9) << left;
  EXPECT_TRUE(Sockets().empty());
}

TEST_F(MonitorTest, ShellFromTheMonitorRunsOnATerminalOfItsOwn) {
  const std::string marker = directory_.PathOf("SHELL.RAN").string();
  // The script stores what tty prints, the name of the terminal it runs on, for the comparison
  // below. The wrapper is needed because a failed ASSERT inside a helper returns from the helper
  // alone, and the test would carry on.
  ASSERT_NO_FATAL_FAILURE(
      StartDoorWithShell("#!/bin/sh\necho shell on the monitor\ntty > '" + marker + "'\nexit 0\n"));
  TestTerminal sysop(Encoding::Utf8);
  std::unique_ptr<DoorProcess> monitor;
  ASSERT_NO_FATAL_FAILURE(ShellFromTheMonitor(sysop, monitor));
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  // The shell's terminal was a new one, not the monitor's.
  auto ran = directory_.ReadFile("SHELL.RAN");
  ASSERT_TRUE(ran.has_value());
  EXPECT_TRUE(ran->starts_with("/dev/pts/")) << *ran;
  // The line end is added because tty prints one after the name.
  EXPECT_NE(*ran, sysop.SlavePath() + "\n");
  // The monitor has its screen back, repainted.
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return ScreenHolds(sysop, "I'm back."); }))
      << sysop.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    // This test sends just "st" itself. The "be" was put at the prompt by the helper steps above
    // and must outlast the shell, so that the answer becomes "best".
    return ScreenHolds(caller_, "Your answer: be");
  })) << caller_.ScreenText();
  caller_.Send("st");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [best]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_, &sysop}), 0) << door_->Output();
  // No Ctrl-] is sent here: the monitor has to end by itself, with 0, once the door is gone.
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
  EXPECT_TRUE(Sockets().empty());
}

// How the monitor's terminal goes away while the shell has it.
enum class TerminalGone { kHungUp, kMonitorKilled };

// Runs the same body for both ways of losing the terminal, since the door should recover alike
// from each.
class MonitorShellGoneTest : public MonitorTest,
                             public ::testing::WithParamInterface<TerminalGone> {};

TEST_P(MonitorShellGoneTest, TheShellEndsAndTheCallGoesOn) {
  // The shell writes its process id before exec, and exec keeps that id, so the number in the file
  // is also that of the sleep that replaces it.
  const std::string pidFile = directory_.PathOf("SHELL.PID").string();
  // A shell that would wait for ever: only its terminal's going ends it.
  ASSERT_NO_FATAL_FAILURE(StartDoorWithShell("#!/bin/sh\necho $$ > '" + pidFile +
                                             "'\necho shell on the monitor\nexec sleep 600\n"));
  // Set up once the door is running, so that the count checked at the end leaves out the writing
  // of DOOR.SYS that came before the call.
  FileWrites writes(directory_.Path());
  TestTerminal sysop(Encoding::Utf8);
  std::unique_ptr<DoorProcess> monitor;
  ASSERT_NO_FATAL_FAILURE(ShellFromTheMonitor(sysop, monitor));
  auto pidText = directory_.ReadFile("SHELL.PID");
  ASSERT_TRUE(pidText.has_value());
  const pid_t shellPid = std::atoi(pidText->c_str());
  // atoi gives 0 for text that is no number, and kill with process 0 addresses the test's own
  // group. The check further down would then wait for a process that never ends.
  ASSERT_GT(shellPid, 0);

  // After a hang-up the monitor is still alive and must notice it and exit, with whatever code.
  // When killed it can do nothing, so the door has to cope without any goodbye from it.
  if (GetParam() == TerminalGone::kHungUp) {
    sysop.HangUp();
    EXPECT_TRUE(monitor->WaitForExit(kWaitMs).has_value());
  } else {
    monitor->Kill();
  }
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  // Signal 0 delivers nothing and just asks whether the process exists. The call fails once the
  // shell has ended and has been reaped, which may take a moment, hence the wait.
  EXPECT_TRUE(WaitUntil({&caller_}, [&] { return kill(shellPid, 0) != 0; })) << "the shell runs";
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("Your answer: be", kWaitMs)) << caller_.ScreenText();
  caller_.Send("st");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [best]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
  EXPECT_GE(writes.Of("DOOR.SYS"), 1);
  EXPECT_TRUE(Sockets().empty());
}

INSTANTIATE_TEST_SUITE_P(Gone, MonitorShellGoneTest,
                         ::testing::Values(TerminalGone::kHungUp, TerminalGone::kMonitorKilled),
                         [](const ::testing::TestParamInfo<TerminalGone>& info) {
                           // Readable suffixes replace the default index, so a failure names the
                           // way the terminal went. Test names may hold no spaces or punctuation.
                           return info.param == TerminalGone::kHungUp ? "TerminalHungUp"
                                                                      : "MonitorKilled";
                         });

TEST_F(MonitorTest, TheDoorsOwnConsoleAndAMonitorShowOneScreenAndBothKeyboardsCount) {
  TestTerminal console(Encoding::Utf8);
  // Here the door gets a terminal of its own, so two screens and two keyboards serve the same
  // session.
  StartDoor({}, &console);
  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop);
  const std::vector<TestTerminal*> all = {&console, &sysop, &caller_};
  ASSERT_TRUE(WaitUntil(all,
                        [&] {
                          // The comparison of the rows is part of the wait because the two
                          // terminals are painted independently and may differ for a moment.
                          return ScreenHolds(sysop, "Your answer:") &&
                                 sysop.RowText(24).find(kCallerName) != std::string::npos &&
                                 Rows(sysop) == Rows(console);
                        }))
      << "monitor:\n"
      << sysop.ScreenText() << "\nconsole:\n"
      << console.ScreenText();

  // Typing at the prompt from both keyboards, then Up from each.
  console.Send("a");
  ASSERT_TRUE(WaitUntil(all, [&] { return ScreenHolds(caller_, "Your answer: a"); }))
      << caller_.ScreenText();
  sysop.Send("b");
  ASSERT_TRUE(WaitUntil(all, [&] { return ScreenHolds(caller_, "Your answer: ab"); }))
      << caller_.ScreenText();
  // Each Up shows on row 25's minutes before the next key, so the caller's Enter comes last.
  const auto minutes = [&](const TestTerminal& terminal) {
    // The column is counted from 1 and substr from 0, hence the minus one.
    return terminal.RowText(25).substr(kStatusMinutesColumn - 1, 4);
  };
  const std::string minutesBefore = minutes(console);
  console.Send(Keys::kUp);
  ASSERT_TRUE(WaitUntil(all, [&] { return minutes(console) != minutesBefore; }))
      << console.RowText(25);
  // Taken after the first Up has shown, so the next wait asks for a further change and cannot be
  // met by the first.
  const std::string minutesBetween = minutes(console);
  sysop.Send(Keys::kUp);
  // The key comes from the monitor but the change is looked for on the door's own console, and
  // both screens must agree again.
  ASSERT_TRUE(WaitUntil(
      all, [&] { return minutes(console) != minutesBetween && Rows(sysop) == Rows(console); }))
      << "monitor:\n"
      << sysop.ScreenText() << "\nconsole:\n"
      << console.ScreenText();

  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [ab]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_, &console, &sysop}), 0) << door_->Output();
  const int left = DoorSysMinutesLeft();
  // One Up from each keyboard adds up to the same ten minutes as two from one, so neither key was
  // lost or counted twice.
  EXPECT_TRUE(left == kMinutesAtStart + 10 || left == kMinutesAtStart + 9) << left;
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
}

TEST_F(MonitorTest, AResizeOfTheMonitorsTerminalRepaints) {
  StartDoor();
  // An answer past column 70, so a wrapped row would show.
  const std::string answer = "the quick brown fox jumps over the lazy dog 0123456789 abcdef";
  caller_.Send(answer);
  ASSERT_TRUE(caller_.WaitForText("Your answer: " + answer, kWaitMs)) << caller_.ScreenText();
  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop);
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return ScreenHolds(sysop, "Your answer: " + answer) &&
           sysop.RowText(24).find(kCallerName) != std::string::npos;
  })) << sysop.ScreenText();
  // Row 25 holds the clock and the minutes left; all before them stays while nobody types.
  const auto still = [&] {
    std::vector<std::string> rows = Rows(sysop, 24);
    rows.push_back(sysop.RowText(25).substr(0, kStatusMinutesColumn - 1));
    return rows;
  };
  const std::vector<std::string> whole = still();

  // The size is given as rows, then columns, while the notice names columns first: "70 x 20".
  sysop.Resize(20, 70);
  std::vector<std::string> topLeft;
  // Rows 1 to 19 should show the left 70 columns of the full screen. Row 20, the last one, is left
  // out because the notice takes it.
  for (int row = 1; row < 20; ++row) topLeft.push_back(whole[row - 1].substr(0, 70));
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return sysop.RowText(20).find("Terminal 70 x 20 is smaller than 80 x 25") !=
               std::string::npos &&
           Rows(sysop, 19, 70) == topLeft;
  })) << sysop.ScreenText();
  // Nothing of the answer's end came out on a row of its own.
  EXPECT_FALSE(ScreenHolds(sysop, "abcdef")) << sysop.ScreenText();

  sysop.Resize(25, 80);
  // Compared with the picture taken before shrinking, so the right-hand columns and lower rows
  // must be painted again and the notice removed.
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return still() == whole; }))
      << sysop.ScreenText();
  EXPECT_FALSE(ScreenHolds(sysop, "smaller than")) << sysop.ScreenText();

  sysop.Send("\x1d");
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [" + answer + "]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTest, ASecondMonitorWatchesAndItsKeysAreRefused) {
  StartDoor();
  TestTerminal first(Encoding::Utf8);
  TestTerminal second(Encoding::Utf8);
  auto keyboard = Attach(first);
  // The second monitor is attached after the first shows the screen, which settles who holds the
  // keyboard.
  ASSERT_TRUE(WaitUntil({&first}, [&] { return ScreenHolds(first, "Your answer:"); }));
  auto watcher = Attach(second);
  ASSERT_TRUE(WaitUntil({&second}, [&] { return ScreenHolds(second, "Your answer:"); }));
  second.Send("x");
  // Seeing the refusal first means the "x" has been dealt with before "y" is sent, so its absence
  // at the caller's prompt proves something.
  ASSERT_TRUE(WaitUntil({&second, &first}, [&] { return ScreenHolds(second, "watching only"); }))
      << second.ScreenText();
  first.Send("y");
  ASSERT_TRUE(caller_.WaitForText("Your answer: y", kWaitMs)) << caller_.ScreenText();
  EXPECT_FALSE(ScreenHolds(caller_, "Your answer: x")) << caller_.ScreenText();
  // The first leaves: the keyboard goes to the second.
  first.Send("\x1d");
  EXPECT_EQ(keyboard->WaitForExitPumping(kWaitMs, {&first}), 0);
  // The key is sent after this message, since before the handover it would still be refused.
  ASSERT_TRUE(WaitUntil({&second}, [&] { return ScreenHolds(second, "keyboard is yours"); }))
      << second.ScreenText();
  second.Send("z");
  // The "y" typed by the first monitor stays: the keyboard changes hands, the answer does not
  // start again.
  ASSERT_TRUE(caller_.WaitForText("Your answer: yz", kWaitMs)) << caller_.ScreenText();
  second.HangUp();  // closing the monitor's terminal leaves too
  EXPECT_TRUE(watcher->WaitForExit(kWaitMs).has_value());
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [yz]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTest, AnotherUsersMonitorIsRefusedAndTheCallGoesOn) {
  // Changing to user id 65534 and opening the connection as that user both need root's rights.
  if (geteuid() != 0) GTEST_SKIP() << "another user's monitor needs root to make";
  StartDoor();
  ASSERT_EQ(Sockets().size(), 1u);
  // Let another user reach the socket at all, so the door's own check is what refuses.
  ASSERT_EQ(chmod(directory_.Path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(monitorDirectory_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Sockets().front().c_str(), 0666), 0);
  // Its lintel-monitor does not even look in a directory that is not its own.
  DoorProcess stranger(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kMonitorPath},
      MonitorEnvironment(), "/");
  ASSERT_TRUE(stranger.Start()) << stranger.StartError();
  EXPECT_EQ(stranger.WaitForExit(kWaitMs), 1) << stranger.Output();
  EXPECT_NE(stranger.Output().find("is not yours or is open to others; doors do not use it"),
            std::string::npos)
      << stranger.Output();
  EXPECT_EQ(stranger.Output().find(kCallerName), std::string::npos) << stranger.Output();
  // Speaking to the socket all the same, it is refused by the door.
  const std::string path = Sockets().front().string();
  // This goes to the socket directly, past the directory check that stopped lintel-monitor, so the
  // door's own check has to answer. Asking for the listing also shows that no caller's name is
  // given away.
  const std::string answer =
      AsNobody([&] { return HelloAndAnswer(path, platform::MonitorMode::kList); });
  EXPECT_NE(answer.find("Refused: only the door's own user and root"), std::string::npos) << answer;
  EXPECT_EQ(answer.find(kCallerName), std::string::npos) << answer;
  // The refusal goes to the one who connected and must not turn up in the door's own output.
  EXPECT_EQ(door_->Output().find("Refused"), std::string::npos);
  caller_.Send("ok");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [ok]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTest, GarbageOnTheSocketClosesThatConnectionOnly) {
  StartDoor();
  ASSERT_EQ(Sockets().size(), 1u);
  const std::string path = Sockets().front();
  struct Case {
    const char* name;
    std::string bytes;
    const char* said;
  };
  std::string oversized = platform::EncodeMonitorMessage(platform::MonitorMessage::kHello, "x");
  oversized[2] = 0x10;  // a length of about a megabyte
  // Byte 4 is the first one of the payload, and a value of 9 there is reported as the protocol
  // version. The truncated case keeps 3 bytes and so ends before it.
  std::string otherVersion =
      platform::EncodeMonitorMessage(platform::MonitorMessage::kHello, std::string(1, '\1'));
  otherVersion[4] = 9;
  const std::vector<Case> cases = {
      {"garbage", "GET / HTTP/1.0\r\n\r\n", "over the limit"},
      {"oversized", oversized, "over the limit"},
      {"unknown version", otherVersion, "unsupported protocol version 9"},
      {"no hello", platform::EncodeMonitorMessage(platform::MonitorMessage::kKeys, "a"),
       "must be a hello"},
      {"truncated", otherVersion.substr(0, 3), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a connection of its own, closed at the end of its pass. The next case
    // connecting and being answered shows that the door outlived the one before.
    const platform::UniqueFd socket = platform::ConnectToDoorSocket(path);
    const int fd = socket.Get();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // Half-closing tells the door that no more bytes will come while the test can still read.
    // Otherwise the door could go on waiting for the rest of the message, and the loop below with
    // it.
    if (std::string(c.name) == "truncated") shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[512];
    // The loop ends when the door closes the connection, so the test would hang here if a bad
    // message left it open.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
    EXPECT_NE(answer.find(c.said), std::string::npos) << answer;
  }
  caller_.Send("still here");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [still here]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTest, TheListingRemovesTheSocketOfAKilledDoor) {
  StartDoor();
  ASSERT_EQ(Sockets().size(), 1u);
  // SIGKILL cannot be caught, so the door has no chance to remove its socket.
  door_->Kill();
  ASSERT_EQ(Sockets().size(), 1u) << "SIGKILL leaves the socket";
  // Listing also cleans up: the dead door's socket is there before this call and gone after it.
  const std::string listing = RunListing();
  EXPECT_EQ(listing.find(kCallerName), std::string::npos) << listing;
  EXPECT_NE(listing.find("No doors are running"), std::string::npos) << listing;
  EXPECT_TRUE(Sockets().empty());
}

TEST_F(MonitorTest, TurnedOffTheDoorHasNoSocket) {
  StartDoor({{"LINTEL_MONITOR", "off"}});
  EXPECT_TRUE(Sockets().empty());
  // Enter on an empty answer is enough to let the door finish, which shows that the call works
  // without the socket.
  caller_.Send(Keys::kEnter);
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

}  // namespace
