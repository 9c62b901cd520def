/*
 * Tests CommandRun, the execution of a single command line, with its surroundings replaced by
 * doubles. A recording starter stands in for real processes, a manual clock and waiter for real
 * time, and a recording log for the diary of failures. The fixture's Run builds a new CommandRun
 * for each line over these shared members, and the tests then read what the doubles collected.
 * Batch files still come from a real temporary directory, which is drive C: and the process's
 * current directory.
 */
#include "platform/dos/interpreter/command_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/interpreter/program_starter.h"
#include "platform/environment.h"
#include "platform/waiter.h"
#include "tests/support/recording_log.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/scripted_line.h"
#include "tests/support/temp_directory.h"

namespace platform::interpreter {
namespace {

class RecordingOutput final : public ConsoleOutput {
 public:
  void WriteOutput(std::string_view bytes) override { bytes_ += bytes; }
  void ClearOutput() override {}
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Records what it was asked to start and starts nothing.
class RecordingStarter final : public ProgramStarter {
 public:
  std::optional<int> Start(const std::string& hostPath, const std::vector<std::string>& arguments,
                           ConsoleOutput&) override {
    started.push_back(hostPath);
    lastArguments = arguments;
    // An empty value means the program could not be started, as opposed to one that ran and
    // returned a status.
    return exitStatus;
  }
  std::vector<std::string> started;
  std::vector<std::string> lastArguments;
  // Not zero, so that a test can recognize this status in IF ERRORLEVEL.
  std::optional<int> exitStatus = 3;
};

// Drive C: is a fresh directory and the current directory.
class CommandRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    oldDirectory_ = buffer;
    env_.Set("LINTEL_DRIVE_C", dir_.Path());
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    paths_.emplace(env_);
  }
  void TearDown() override { ASSERT_EQ(chdir(oldDirectory_.c_str()), 0); }

  int Run(std::string_view line, std::optional<size_t> lineLimit = std::nullopt) {
    CommandRun run(*paths_, env_, output_, starter_, echoOn_, waits_, &log_);
    // The limit has to be set before Run; without one the CommandRun keeps its own default.
    if (lineLimit) run.LimitBatchLines(*lineLimit);
    return run.Run(line);
  }

  ManualClock clock_;
  // Waiting moves clock_ forward, so minutes of PAUSE take no real time. clock_, waiter_ and
  // waits_ build on one another and must be declared in this order.
  ManualWaiter waiter_{clock_};
  CommandWaits waits_{clock_, waiter_, nullptr, {}, {}};
  testsupport::TempDirectory dir_{"lintel-command-run"};
  std::string oldDirectory_;
  MapEnvironment env_;
  std::optional<DosPaths> paths_;
  RecordingOutput output_;
  RecordingStarter starter_;
  bool echoOn_ = true;
  testsupport::RecordingLog log_;
};

TEST_F(CommandRunTest, AProgramFoundGoesToTheStarterWithItsWords) {
  // An empty file will do, since lookup needs only the name and the execute bit and the starter
  // runs nothing.
  dir_.WriteFile("TOOL.EXE", "");
  ASSERT_EQ(chmod(dir_.PathOf("TOOL.EXE").c_str(), 0755), 0);
  dir_.WriteFile("GO.BAT", "@ECHO OFF\r\ntool a;b $(x)\r\nIF ERRORLEVEL 3 ECHO three\r\n");
  EXPECT_EQ(Run("GO"), 0);
  EXPECT_EQ(starter_.started, std::vector<std::string>{dir_.Path() + "/TOOL.EXE"});
  // The first word is the name as typed, not the path found, and the shell characters arrive
  // untouched.
  EXPECT_EQ(starter_.lastArguments, (std::vector<std::string>{"tool", "a;b", "$(x)"}));
  EXPECT_EQ(output_.Bytes(), "three\r\n");
}

TEST_F(CommandRunTest, AProgramTheStarterCannotStartIsABadCommand) {
  dir_.WriteFile("TOOL.COM", "");
  ASSERT_EQ(chmod(dir_.PathOf("TOOL.COM").c_str(), 0755), 0);
  // Lookup succeeds here and only the start fails, yet the user sees the same message as for an
  // unknown command.
  starter_.exitStatus.reset();
  EXPECT_EQ(Run("TOOL"), 1);
  EXPECT_EQ(output_.Bytes(), "Bad command or file name\r\n");
}

TEST_F(CommandRunTest, DosMessagesOfFailuresAlsoGoToTheLogWithTheirCommand) {
  // Two of the four lines fail. Only those may reach the log, each with its full command line in
  // parentheses, and the file runs on after them.
  dir_.WriteFile("GO.BAT", "@ECHO OFF\r\nNOSUCH a b\r\nCD \\GONE\r\nECHO fine\r\n");
  Run("GO");
  ASSERT_EQ(log_.lines.size(), 2u) << log_.All();
  EXPECT_EQ(log_.lines[0].text, "Bad command or file name (NOSUCH a b)");
  EXPECT_EQ(log_.lines[0].level, LogLevel::kNotice);
  EXPECT_EQ(log_.lines[1].text, "Invalid directory (CD \\GONE)");
}

TEST_F(CommandRunTest, ALoopingBatchFileEndsAtTheLineLimit) {
  dir_.WriteFile("LOOP.BAT", "@ECHO OFF\r\n:TOP\r\nECHO x\r\nGOTO TOP\r\n");
  // ECHO OFF and the label use 2 of the 10 lines, and the 8 left make 4 rounds of two lines, hence
  // four x. Reaching the limit is not an error: the status is 0.
  EXPECT_EQ(Run("LOOP", 10), 0);
  // Two lines to the label; GOTO goes on after it, so each round is the ECHO and the GOTO.
  EXPECT_EQ(output_.Bytes(), "x\r\nx\r\nx\r\nx\r\n");
}

TEST_F(CommandRunTest, TheLineLimitEndsCalledBatchFilesToo) {
  dir_.WriteFile("OUTER.BAT", "@ECHO OFF\r\nCALL INNER\r\nECHO after\r\n");
  dir_.WriteFile("INNER.BAT", ":TOP\r\nGOTO TOP\r\n");
  // INNER.BAT uses up the limit by itself. OUTER.BAT must not get a fresh allowance when the call
  // ends, or "after" would be printed.
  EXPECT_EQ(Run("OUTER", 50), 0);
  EXPECT_EQ(output_.Bytes(), "");
}

// PAUSE waits in the platform's wait for a key of the sysop's, however long; a caller who
// hangs up meanwhile ends it at once and no further line runs; with no keyboard, or one no key
// can come from, it goes on at once.
TEST_F(CommandRunTest, PauseWaitsForTheSysopsKeyOrTheCallersHangUp) {
  struct Case {
    const char* name;
    bool keyboard;
    std::optional<int64_t> keyAfterMs;
    std::optional<int64_t> hangUpAfterMs;
    int64_t waitedMs;
    bool goesOn;
  };
  // In the first case a key is scripted but the keyboard is not connected, so no time may pass. In
  // the last the hang-up at 5 seconds comes long before the key.
  const Case cases[] = {
      {"no keyboard", false, 320'000, std::nullopt, 0, true},
      {"a keyboard no key comes from", true, std::nullopt, std::nullopt, 0, true},
      {"a key after 320 seconds", true, 320'000, std::nullopt, 320'000, true},
      {"a hang-up before the key", true, 320'000, 5'000, 5'000, false},
  };
  dir_.WriteFile("GO.BAT", "@ECHO OFF\r\nPAUSE\r\nECHO after\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedKeyboard keys(clock_);
    testsupport::ScriptedLine line(clock_);
    int16_t status = 0;
    line.CommOpen(1, status, 0, 0, 0, 3, 1);
    // clock_ runs on from case to case, so every scripted time is counted from here.
    const int64_t start = clock_.MonotonicMs();
    if (c.keyAfterMs) keys.Press("k", start + *c.keyAfterMs);
    if (c.hangUpAfterMs) line.HangUpAt(start + *c.hangUpAfterMs);
    // keys and line live for one round only, so all three members must be set anew before each
    // Run.
    waits_.keyboard = c.keyboard ? &keys : nullptr;
    waits_.hangups = {&line};
    waits_.stop = [&line] { return line.CommCarrierLost() != 0; };
    output_ = RecordingOutput();

    Run("GO");
    EXPECT_EQ(clock_.MonotonicMs() - start, c.waitedMs);
    // The prompt comes first in every case, even when there is nothing to wait for.
    EXPECT_EQ(output_.Bytes().find("Press any key to continue . . .\r\n"), 0u) << output_.Bytes();
    EXPECT_EQ(output_.Bytes().find("after") != std::string::npos, c.goesOn) << output_.Bytes();
    // Checked only where a key ended the pause; a key left in the queue would be read as input by
    // whatever asks next.
    if (c.keyboard && c.keyAfterMs && c.goesOn) {
      EXPECT_FALSE(keys.HasPendingInput()) << "the key that ended the pause was taken";
    }
  }
}

}  // namespace
}  // namespace platform::interpreter
