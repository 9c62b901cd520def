// The sysop's F5 shell from a monitor, end to end: a terminal of its own that the monitor
// relays, with job control, the signal keys, the monitor terminal's size and TERM; a hang-up
// signal to the door ends it as it ends the local shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "tests/monitor/monitor_test_fixture.h"

namespace {

using namespace monitortest;
using std::chrono::steady_clock;

class MonitorShellTest : public MonitorTest {
 protected:
  // An interactive bash as the sysop's shell (no start-up files, a prompt of its own); the
  // door's TERM is not the monitor's.
  void StartDoorWithBash() {
    directory_.WriteFile("shell.sh",
                         "#!/bin/sh\necho shell on the monitor\n"
                         "PS1='READY> ' exec /bin/bash --norc --noprofile -i\n");
    ASSERT_EQ(chmod(directory_.PathOf("shell.sh").c_str(), 0755), 0);
    StartDoor({{"SHELL", directory_.PathOf("shell.sh").string()}, {"TERM", "vt100"}});
  }

  // Types `line` and Enter into the shell; true once `output` has come after it.
  bool ShellSays(TestTerminal& sysop, const std::string& line, const std::string& output) {
    sysop.ClearReceived();
    sysop.Send(line + "\r");
    return WaitUntil({&sysop, &caller_},
                     [&] { return sysop.Received().find(output) != std::string::npos; });
  }

  // What the shell printed between `open` and `close` after `line`.
  std::string ShellAnswer(TestTerminal& sysop, const std::string& line, const std::string& open,
                          const std::string& close) {
    if (!ShellSays(sysop, line, close + "\r\n")) return "(no answer)";
    const std::string& got = sysop.Received();
    // The echo of the line holds the markers too, with the command between them.
    const size_t at = got.rfind(open);
    const size_t end = got.find(close, at + open.size());
    if (at == std::string::npos || end == std::string::npos) return "(no answer)";
    return got.substr(at + open.size(), end - at - open.size());
  }
};

TEST_F(MonitorShellTest, TheShellHasATerminalOfItsOwnWithJobControlSignalKeysAndTheSize) {
  ASSERT_NO_FATAL_FAILURE(StartDoorWithBash());
  TestTerminal sysop(Encoding::Utf8);
  std::unique_ptr<DoorProcess> monitor;
  ASSERT_NO_FATAL_FAILURE(ShellFromTheMonitor(sysop, monitor));
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return sysop.Received().find("READY> ") != std::string::npos;
  })) << sysop.Received();
  EXPECT_EQ(sysop.Received().find("no job control"), std::string::npos) << sysop.Received();

  // A new pseudo-terminal with the monitor's TERM (job control below shows it is the
  // session's controlling terminal).
  const std::string tty = ShellAnswer(sysop, "echo \"<$(tty)>\"", "<", ">");
  EXPECT_TRUE(tty.starts_with("/dev/pts/")) << tty;
  EXPECT_NE(tty, sysop.SlavePath());
  EXPECT_EQ(ShellAnswer(sysop, "echo \"<$TERM>\"", "<", ">"), "dumb");

  // The signal keys reach what runs in the foreground; each is back at the prompt at once.
  struct KeyCase {
    const char* name;
    const char* key;
    const char* said;  // what the shell says of the job, "" for nothing
  };
  const KeyCase keys[] = {
      {"Ctrl-C", "\x03", ""},
      {"Ctrl-\\", "\x1c", "Quit"},
      {"Ctrl-Z", "\x1a", "Stopped"},
  };
  int round = 0;
  for (const KeyCase& c : keys) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ShellSays(sysop, "echo SLEEP\"ING\"; sleep 30", "SLEEPING\r\n"))
        << sysop.Received();
    caller_.Pump(200);  // sleep itself runs
    const auto pressed = steady_clock::now();
    sysop.ClearReceived();
    sysop.Send(c.key);
    if (*c.said != '\0') {
      EXPECT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
        return sysop.Received().find(c.said) != std::string::npos;
      })) << sysop.Received();
    }
    const std::string done = "DONE-" + std::to_string(++round);
    ASSERT_TRUE(ShellSays(sysop, "echo DONE-" + std::to_string(round), done + "\r\n"))
        << sysop.Received();
    // Long before the 30 seconds of sleep.
    EXPECT_LT(steady_clock::now() - pressed, std::chrono::seconds(10));
  }
  // The stopped job is the shell's to resume or end.
  ASSERT_TRUE(ShellSays(sysop, "jobs; echo JOBS\"END\"", "JOBSEND\r\n")) << sysop.Received();
  EXPECT_NE(sysop.Received().find("sleep 30"), std::string::npos) << sysop.Received();
  ASSERT_TRUE(ShellSays(sysop, "kill -9 %1; echo KILL\"ED\"", "KILLED\r\n")) << sysop.Received();

  // The size is the monitor terminal's, and follows it.
  EXPECT_EQ(ShellAnswer(sysop, "echo \"<$(stty size)>\"", "<", ">"), "25 80");
  sysop.Resize(30, 100);
  caller_.Pump(200);
  EXPECT_EQ(ShellAnswer(sysop, "echo \"<$(stty size)>\"", "<", ">"), "30 100");

  sysop.Send("exit\r");
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return ScreenHolds(sysop, "I'm back."); }))
      << sysop.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("Your answer: be", kWaitMs)) << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [be]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_, &sysop}), 0) << door_->Output();
  EXPECT_EQ(monitor->WaitForExitPumping(kWaitMs, {&sysop}), 0);
}

class MonitorShellSignalTest : public MonitorTest, public ::testing::WithParamInterface<int> {};

TEST_P(MonitorShellSignalTest, AHangUpSignalEndsTheDoorAndTheShellAndWritesTheDropFile) {
  const std::string pidFile = directory_.PathOf("SHELL.PID").string();
  ASSERT_NO_FATAL_FAILURE(StartDoorWithShell("#!/bin/sh\necho $$ > '" + pidFile +
                                             "'\necho shell on the monitor\nexec sleep 600\n"));
  FileWrites writes(directory_.Path());
  TestTerminal sysop(Encoding::Utf8);
  std::unique_ptr<DoorProcess> monitor;
  ASSERT_NO_FATAL_FAILURE(ShellFromTheMonitor(sysop, monitor));
  auto pidText = directory_.ReadFile("SHELL.PID");
  ASSERT_TRUE(pidText.has_value());
  const pid_t shellPid = std::atoi(pidText->c_str());
  ASSERT_GT(shellPid, 0);

  const auto sent = steady_clock::now();
  door_->SendSignal(GetParam());
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_, &sysop}), 0) << door_->Output();
  // Long before the shell's ten minutes (the door gives it half a second after SIGHUP).
  EXPECT_LT(steady_clock::now() - sent, std::chrono::seconds(10));
  EXPECT_NE(kill(shellPid, 0), 0) << "the shell runs";
  EXPECT_GE(writes.Of("DOOR.SYS"), 1);
  EXPECT_TRUE(monitor->WaitForExitPumping(kWaitMs, {&sysop}).has_value());
  EXPECT_TRUE(Sockets().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, MonitorShellSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? "Sigterm" : "Sighup";
                         });

}  // namespace
