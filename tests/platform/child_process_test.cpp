/*
 * Runs small shell scripts through ChildProcess and checks what they receive, what they print and
 * how they end. The constructor starts the program, so signal state, descriptors and directory
 * must be set up before it; a failed start is read from StartError. Tests that capture output read
 * it to the end first and then call Wait for the status. Leaving the scope without a Wait ends the
 * program.
 */
#include "platform/dos/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/command_waits.h"
#include "platform/input_source.h"
#include "platform/waiter.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

class ChildProcessTest : public ::testing::Test {
 protected:
  // A shell script (run by its #! line: the program itself is never a shell command line).
  std::string Script(const std::string& name, const std::string& body) {
    dir_.WriteFile(name, "#!/bin/sh\n" + body);
    std::string path = dir_.Path() + "/" + name;
    EXPECT_EQ(chmod(path.c_str(), 0755), 0);
    return path;
  }

  // Output may arrive in several pieces, so they are joined before anything is compared.
  static std::string Captured(ChildProcess& child) {
    std::string bytes;
    child.ReadOutput([&](std::string_view piece) { bytes += piece; });
    return bytes;
  }

  testsupport::TempDirectory dir_;
};

TEST_F(ChildProcessTest, PassesEachArgumentAsItIsAndCapturesOutputAndError) {
  std::string program = Script("args", "printf '[%s]\\n' \"$0\" \"$@\"; echo oops >&2; exit 3\n");
  // The first list entry is the program's argument zero, but "NAME" does not show in the output:
  // for a #! script the kernel passes the script's path to the interpreter, and that becomes $0.
  ChildProcess child(program, {"NAME", "a b", "$(touch X)", "", ";"}, ChildStreams{});
  ASSERT_EQ(child.StartError(), 0);
  EXPECT_EQ(Captured(child), "[" + program + "]\n[a b]\n[$(touch X)]\n[]\n[;]\noops\n");
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_EQ(child.Wait(), 3);  // a second wait gives the same status
  // Had a shell expanded the argument, the touch would have left this file behind.
  EXPECT_FALSE(dir_.Exists("X"));
}

TEST_F(ChildProcessTest, ASignalEndingTheProgramGives128PlusItsNumber) {
  ChildProcess child(Script("killed", "kill -TERM $$\n"), {"killed"}, ChildStreams{});
  ASSERT_EQ(child.StartError(), 0);
  Captured(child);
  // SIGTERM is 15, so the status is 143.
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
}

TEST_F(ChildProcessTest, AProgramThatCannotStartReportsWhy) {
  // Written without the execute permission that Script adds, so starting it gives EACCES although
  // the file exists.
  dir_.WriteFile("plain", "not a program\n");
  struct Case {
    std::string program;
    int error;
  };
  const Case cases[] = {
      {dir_.Path() + "/missing", ENOENT},
      {dir_.Path() + "/plain", EACCES},
  };
  for (const Case& c : cases) {
    ChildProcess child(c.program, {"x"}, ChildStreams{});
    EXPECT_EQ(child.StartError(), c.error) << c.program;
    EXPECT_EQ(child.Wait(), -1) << c.program;
  }
}

// The C library keeps the signals between 32 and SIGRTMIN for itself and will not change
// them; where the test's own starter ignored them, every child inherits that.
std::string InheritedReservedIgnores() {
  std::ifstream status("/proc/self/status");
  std::string key, value;
  uint64_t ignored = 0;
  while (status >> key >> value) {
    if (key == "SigIgn:") ignored = std::stoull(value, nullptr, 16);
  }
  uint64_t reserved = 0;
  for (int signalNumber = 32; signalNumber < SIGRTMIN; ++signalNumber) {
    // Signal n is bit n - 1 of the mask, so signal 32 alone gives 0000000080000000.
    reserved |= uint64_t{1} << (signalNumber - 1);
  }
  char text[17];
  // Sixteen digits with leading zeros, as the kernel prints its masks, because the result is
  // compared as text.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(ignored & reserved));
  return text;
}

// The door ignores and blocks signals of its own and holds descriptors without O_CLOEXEC
// (a serial line opened by a library, say); none of that may reach a program it starts.
TEST_F(ChildProcessTest, TheProgramStartsCleanInTheChosenDirectory) {
  std::string program = Script("clean",
                               "while read -r key value; do\n"
                               "  case $key in SigIgn:|SigBlk:) echo \"$key $value\";; esac\n"
                               "done < /proc/$$/status\n"
                               "if [ -e /proc/$$/fd/$1 ]; then echo leaked; else echo closed; fi\n"
                               "readlink /proc/self/fd/0\n"
                               "pwd\n");
  dir_.MakeDirectory("work");
  int stray = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // A number below 3 would be one of the standard streams, which the program has open anyway, and
  // the leak check would prove nothing.
  ASSERT_GE(stray, 3);
  struct sigaction ignore {
  }, savedHangup{}, savedPipe{};
  ignore.sa_handler = SIG_IGN;
  // These settings must be in force when the constructor runs, since a new process inherits the
  // mask and the ignored signals of its parent.
  sigaction(SIGHUP, &ignore, &savedHangup);
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigset_t blocked, savedMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);

  std::string output;
  {
    ChildProcess child(program, {"clean", std::to_string(stray)}, ChildStreams{},
                       dir_.Path() + "/work");
    // Everything is put back before the first ASSERT, which returns from the test on failure and
    // would leave the later tests with blocked and ignored signals.
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    sigaction(SIGHUP, &savedHangup, nullptr);
    sigaction(SIGPIPE, &savedPipe, nullptr);
    close(stray);
    ASSERT_EQ(child.StartError(), 0);
    output = Captured(child);
    EXPECT_EQ(child.Wait(), 0);
  }
  char real[PATH_MAX];
  // The temporary directory may be reached through a symbolic link, while the program's pwd
  // reports the resolved path.
  ASSERT_NE(realpath((dir_.Path() + "/work").c_str(), real), nullptr);
  EXPECT_EQ(output, "SigBlk: 0000000000000000\nSigIgn: " + InheritedReservedIgnores() +
                        "\nclosed\n/dev/null\n" + std::string(real) + "\n");
}

TEST_F(ChildProcessTest, StreamsCanBeDescriptorsOfTheParent) {
  std::string program = Script("streams", "read -r line; echo \"out $line\"; echo err >&2\n");
  dir_.WriteFile("input", "typed\n");
  int input = open((dir_.Path() + "/input").c_str(), O_RDONLY | O_CLOEXEC);
  int output = open((dir_.Path() + "/output").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);
  {
    // Output and error are the same open file and share one offset, so "err" lands after "out
    // typed" and does not overwrite it.
    ChildProcess child(program, {"streams"}, ChildStreams{input, output, output});
    ASSERT_EQ(child.StartError(), 0);
    EXPECT_EQ(Captured(child), "");  // nothing captured: the file has it all
    EXPECT_EQ(child.Wait(), 0);
  }
  close(input);
  close(output);
  EXPECT_EQ(dir_.ReadFile("output"), "out typed\nerr\n");
}

TEST_F(ChildProcessTest, AChildNotWaitedForIsKilledAndReaped) {
  // The exec keeps the process number, so the number written to the file is that of the sleep
  // itself.
  std::string program = Script("sleeper", "echo $$ > \"$1\"\nexec sleep 1000\n");
  const std::string pidFile = dir_.Path() + "/pid";
  std::optional<pid_t> pid;
  {
    ChildProcess child(program, {"sleeper", pidFile}, ChildStreams{});
    ASSERT_EQ(child.StartError(), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pid && std::chrono::steady_clock::now() < deadline) {
      auto text = dir_.ReadFile("pid");
      // The file can exist before its text is complete; the line end shows that the whole number
      // is there.
      if (text && text->ends_with('\n'))
        pid = std::stoi(*text);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(pid.has_value());
  }
  // Signal 0 only asks whether the process exists. A killed child that was not reaped would still
  // be found, so ESRCH proves both the kill and the reaping.
  EXPECT_EQ(kill(*pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Waited for in the platform's wait: when a watched source (the caller's line) hangs up and
// the stop check then holds, the reading and the wait end at once and the program gets SIGHUP.
TEST_F(ChildProcessTest, AHangUpOfAWatchedSourceEndsTheRunningProgram) {
  class PipeEnd final : public InputSource {
   public:
    explicit PipeEnd(int fd) : fd_(fd) {}
    // Once hung up, the pipe would stay ready for ever; poll skips a negative descriptor, so the
    // source no longer wakes the wait.
    int PollDescriptor() const override { return hungUp ? -1 : fd_; }
    bool HasPendingInput() const override { return false; }
    void OnHangup() override { hungUp = true; }
    bool hungUp = false;

   private:
    int fd_;
  };
  int ends[2];
  // O_CLOEXEC matters here: if the program kept a copy of the write end, closing ours would not
  // hang up the line.
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  PipeEnd line(ends[0]);
  SystemClock clock;
  PollWaiter waiter(clock);
  // The stop check reads the flag that OnHangup sets, so the hang-up has to be delivered to the
  // source before the waits can end.
  const CommandWaits waits{clock, waiter, nullptr, {&line}, [&line] { return line.hungUp; }};

  ChildProcess child(Script("talker", "echo started\nexec sleep 1000\n"), {"talker"},
                     ChildStreams{});
  ASSERT_EQ(child.StartError(), 0);
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(ends[1]);
  });
  const auto start = std::chrono::steady_clock::now();
  std::string output;
  child.ReadOutput([&](std::string_view piece) { output += piece; }, waits);
  // SIGHUP is 1, so the status is 129.
  EXPECT_EQ(child.Wait(waits), 128 + SIGHUP);
  caller.join();
  // The sleep lasts 1000 seconds, so returning within 60 shows that the hang-up ended it. The wide
  // margin allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(output, "started\n");
  close(ends[0]);
}

}  // namespace
}  // namespace platform
