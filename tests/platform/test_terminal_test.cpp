/*
 * Checks the test helpers themselves: a terminal emulator on a pseudo-terminal, a runner for real
 * child processes and a temporary directory. In the terminal tests, bytes are written to the slave
 * side as a program would, the terminal takes them in while it waits or pumps, and the test then
 * looks at cells, text, cursor and the replies that come back. The process tests start small
 * system programs and check exit codes, captured output and signals. Some join the two by giving
 * the child the slave path as its output, in which case the terminal must be pumped while the
 * child runs.
 */
#include "tests/support/test_terminal.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"

namespace testsupport {
namespace {

constexpr int kTimeoutMs = 10000;

// The program's side of the line, opened in the test itself.
class ProgramSide {
 public:
  // O_NOCTTY keeps the test process from acquiring this line as its controlling terminal, and
  // O_NONBLOCK makes a full or empty line return an error instead of blocking. If the open fails,
  // the descriptor is -1 and the first Write fails its assertion.
  explicit ProgramSide(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~ProgramSide() {
    if (fd_ >= 0) close(fd_);
  }
  ProgramSide(const ProgramSide&) = delete;
  ProgramSide& operator=(const ProgramSide&) = delete;

  int fd() const { return fd_; }
  void Write(std::string_view bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives within `timeoutMs`, stopping early once `expected` bytes are there.
  std::string Read(size_t expected, int timeoutMs) const {
    std::string got;
    // One deadline covers the whole read, so bytes that trickle in do not extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < expected) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      pollfd watch{fd_, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left)) <= 0) break;
      char buffer[256];
      // May take more than `expected` bytes; the surplus is returned too, so an overlong reply
      // fails the comparison.
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fd_;
};

class TestTerminalTest : public ::testing::Test {
 protected:
  // Writes as the program and waits until the terminal has taken it all in.
  void Show(std::string_view bytes) {
    // Without this, WaitForBytes could be satisfied by the same bytes from an earlier Show.
    terminal_.ClearReceived();
    program_.Write(bytes);
    ASSERT_TRUE(terminal_.WaitForBytes(bytes, kTimeoutMs));
  }

  TestTerminal terminal_;
  // Must be declared after terminal_: its initialiser needs the slave path, and it is closed
  // before the terminal goes away.
  ProgramSide program_{terminal_.SlavePath()};
};

TEST_F(TestTerminalTest, ShowsWhatAProgramWritesWithColoursAndCp437) {
  TempDirectory directory;
  // printf receives the backslashes as text and expands the octal escapes itself: \033 becomes ESC
  // and \315 becomes 0xCD.
  DoorProcess program({"/usr/bin/printf", "\\033[2;5H\\033[1;31mRED\\033[0m\\315"}, {},
                      directory.Path());
  program.SetStandardOutput(terminal_.SlavePath());
  ASSERT_TRUE(program.Start({&terminal_})) << program.StartError();
  EXPECT_EQ(program.WaitForExitPumping(kTimeoutMs, {&terminal_}), 0) << program.Output();

  ASSERT_TRUE(terminal_.WaitForText("RED", kTimeoutMs)) << terminal_.ScreenText();
  // Cursor columns count from 1 and string positions from 0, so text placed at column 5 starts at
  // index 4.
  EXPECT_EQ(terminal_.RowText(2).substr(4, 4), "RED\xCD");
  EXPECT_EQ(terminal_.RowText(2).size(), 80u);
  // Red is 4 in PC order and bold adds 8, which gives 12. Column 8 holds the 0xCD byte written
  // after the reset, so it is back to 7 on 0.
  EXPECT_EQ(terminal_.CellColours(2, 5), (Colours{12, 0, false, true}));
  EXPECT_EQ(terminal_.CellColours(2, 8), (Colours{7, 0, false, false}));
  EXPECT_EQ(terminal_.Received(), "\x1b[2;5H\x1b[1;31mRED\x1b[0m\xCD");
}

TEST_F(TestTerminalTest, ReportsColoursInPcOrder) {
  struct Case {
    const char* sgr;
    Colours expected;
  };
  // SGR counts red as 1 and blue as 4, PC order the other way round: 34 gives 1, 31 gives 4, and
  // 33 on 46 gives 6 on 3. Bold adds 8 to the foreground and sets its flag, whereas 95 gives 13
  // without the flag. Reverse swaps the colours before bold is added, so 1;7 gives 8 on 7, and not
  // 0 on 15.
  const Case cases[] = {
      {"\x1b[0m", {7, 0, false, false}},        {"\x1b[0;31m", {4, 0, false, false}},
      {"\x1b[0;34m", {1, 0, false, false}},     {"\x1b[0;33;46m", {6, 3, false, false}},
      {"\x1b[0;1;34m", {9, 0, false, true}},    {"\x1b[0;32;1m", {10, 0, false, true}},
      {"\x1b[0;1m", {15, 0, false, true}},      {"\x1b[0;95m", {13, 0, false, false}},
      {"\x1b[0;5;37;41m", {7, 4, true, false}}, {"\x1b[0;7m", {0, 7, false, false}},
      {"\x1b[0;1;7m", {8, 7, false, true}},     {"\x1b[0;1;31;22m", {4, 0, false, false}},
  };
  for (const Case& c : cases) {
    Show(std::string("\x1b[H") + c.sgr + "X");
    // Adding 1 skips the ESC byte, so that the failure message stays printable.
    EXPECT_EQ(terminal_.CellColours(1, 1), c.expected) << "after ESC" << (c.sgr + 1);
  }
}

TEST_F(TestTerminalTest, KeepsCp437BytesAndDecodesUtf8ForTheSysop) {
  std::string allHigh;
  // 0x80 to 0xCF is 80 codes, exactly one full row.
  for (int code = 0x80; code <= 0xCF; ++code) allHigh += static_cast<char>(code);
  Show("\x1b[3;1H" + allHigh);
  EXPECT_EQ(terminal_.RowText(3), allHigh.substr(0, 80));
  // UTF-8 is not what a caller's terminal speaks: each byte is a character of its own.
  Show("\x1b[5;1H\xE2\x95\x90");
  EXPECT_EQ(terminal_.RowText(5).substr(0, 3), "\xE2\x95\x90");

  TestTerminal sysop(Encoding::Utf8);
  ProgramSide console(sysop.SlavePath());
  console.Write("\x1b[5;1H\xE2\x95\x90\xE2\x86\x91\xC3\xA9");
  ASSERT_TRUE(sysop.WaitForBytes("\xC3\xA9", kTimeoutMs));
  // Eight bytes of UTF-8 become three cells, each held as its CP437 code: U+2550 as CD, U+2191 as
  // 18 and U+00E9 as 82. The space after them shows that no byte was left over as a cell of its
  // own.
  EXPECT_EQ(sysop.RowText(5).substr(0, 4), "\xCD\x18\x82 ");
}

TEST_F(TestTerminalTest, ScreenTextTrimsEachRow) {
  Show("\x1b[1;1HTOP   \x1b[3;10HMID");
  // The blanks after TOP are dropped, while the nine in front of MID stay because they place it at
  // column 10. Empty rows still contribute their newline, 24 in all.
  std::string expected = "TOP\n\n         MID" + std::string(22, '\n');
  EXPECT_EQ(terminal_.ScreenText(), expected);
  EXPECT_EQ(terminal_.CursorRow(), 3);
  EXPECT_EQ(terminal_.CursorColumn(), 13);
}

TEST_F(TestTerminalTest, AnswersTheCursorQueryWhereTheTextBeforeItLeftTheCursor) {
  struct Case {
    std::vector<std::string> writes;
    std::string reply;
  };
  // The second case splits the query into single bytes, so the parser has to keep its state
  // between reads. In the third, AB starts at column 7 and leaves the cursor at 9, which is the
  // column the reply must name.
  const Case cases[] = {
      {{"\x1b[6n"}, "\x1b[1;1R"},
      {{"\x1b[12;40H\x1b", "[", "6", "n"}, "\x1b[12;40R"},
      {{"\x1b[3;7HAB\x1b[6n"}, "\x1b[3;9R"},
  };
  for (const Case& c : cases) {
    // Homes the cursor and clears the screen, since the first case expects 1;1 and the final row
    // check expects nothing but AB.
    Show("\x1b[H\x1b[2J");
    for (const auto& part : c.writes) Show(part);
    EXPECT_EQ(program_.Read(c.reply.size(), kTimeoutMs), c.reply);
  }
  EXPECT_EQ(terminal_.RowText(3).substr(0, 12), "      AB    ") << "the query is not shown";
}

TEST_F(TestTerminalTest, PlainTerminalAnswersNothing) {
  terminal_.SetAnswersCursorQuery(false);
  Show("\x1b[6n\x1b[!");
  // Silence can only be shown by waiting, so this spends the full 200 ms when the test passes.
  EXPECT_EQ(program_.Read(1, 200), "");
}

TEST_F(TestTerminalTest, AnswersTheRipQueryOnlyWhenToldTo) {
  Show("\x1b[!");
  EXPECT_EQ(program_.Read(1, 200), "");
  terminal_.SetRipReply("RIPSCRIP015400");
  // The cursor goes home first, so that X lands in column 1 only if no byte of the query was
  // printed.
  Show("\x1b[H\x1b[!X");
  EXPECT_EQ(program_.Read(14, kTimeoutMs), "RIPSCRIP015400");
  EXPECT_EQ(terminal_.RowText(1).substr(0, 1), "X") << "the query is taken whole";
}

TEST_F(TestTerminalTest, SendTypesWithoutEchoOrTranslation) {
  terminal_.Send("abc\r\n\x1b[A");
  EXPECT_EQ(program_.Read(8, kTimeoutMs), "abc\r\n\x1b[A");
  // Gives an echo time to come back; with echo on, the typed bytes would appear in Received.
  terminal_.Pump(100);
  EXPECT_EQ(terminal_.Received(), "") << "the line echoed what was typed";
}

TEST_F(TestTerminalTest, TracksCursorVisibilityAndBell) {
  Show("\x1b[?25l");
  EXPECT_FALSE(terminal_.CursorVisible());
  Show("\a\a\x1b[?25h");
  EXPECT_TRUE(terminal_.CursorVisible());
  EXPECT_EQ(terminal_.BellCount(), 2);
}

TEST_F(TestTerminalTest, WaitForTextGivesUpAfterItsTimeOut) {
  Show("SOMETHING ELSE");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(terminal_.WaitForText("ABSENT", 200));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // With a timeout of 0 only what has already been taken in counts. Show has waited for its bytes,
  // so ELSE is found on the next line without any waiting.
  EXPECT_FALSE(terminal_.WaitForBytes("ABSENT", 0));
  EXPECT_TRUE(terminal_.WaitForText("ELSE", 0));
}

TEST_F(TestTerminalTest, HangUpIsCarrierLossForTheProgram) {
  Show("LAST WORDS");
  terminal_.HangUp();
  pollfd watch{program_.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&watch, 1, kTimeoutMs), 1);
  EXPECT_TRUE(watch.revents & POLLHUP);
  char byte;
  ssize_t n = read(program_.fd(), &byte, 1);
  // End of file and EIO are both accepted as the sign of a hung-up line.
  EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << n;
  EXPECT_EQ(write(program_.fd(), "x", 1), -1);
  // The screen outlives the line: text received before the hang-up can still be searched.
  EXPECT_TRUE(terminal_.WaitForText("LAST WORDS", 0));
  EXPECT_FALSE(terminal_.WaitForText("MORE", kTimeoutMs));
  terminal_.Send("ignored");
}

TEST(TestTerminalLineTest, ProgramClosingTheLineIsNoMoreDataNotAnError) {
  TestTerminal terminal;
  {
    ProgramSide program(terminal.SlavePath());
    program.Write("BYE");
  }
  // The terminal holds a slave descriptor of its own. While that is open the master sees no
  // hang-up, even after the program has closed its side.
  terminal.CloseSlave();
  ASSERT_TRUE(terminal.WaitForText("BYE", kTimeoutMs));
  // False means that nothing more came, which is the ordinary end of a line here; the text already
  // shown is kept.
  EXPECT_FALSE(terminal.Pump(50));
  EXPECT_TRUE(terminal.SlaveSideClosed());
  // A program that opens the line again is heard again.
  ProgramSide again(terminal.SlavePath());
  again.Write("BACK");
  EXPECT_TRUE(terminal.WaitForText("BYEBACK", kTimeoutMs));
  EXPECT_FALSE(terminal.SlaveSideClosed());
}

TEST(DoorProcessTest, ReportsExitCodesAndSignals) {
  TempDirectory directory;
  DoorProcess falseProgram({"/bin/false"}, {}, directory.Path());
  ASSERT_TRUE(falseProgram.Start()) << falseProgram.StartError();
  EXPECT_EQ(falseProgram.WaitForExit(kTimeoutMs), 1);
  EXPECT_FALSE(falseProgram.IsRunning());

  DoorProcess sleeper({"/bin/sleep", "60"}, {}, directory.Path());
  ASSERT_TRUE(sleeper.Start()) << sleeper.StartError();
  // An empty result means the time ran out with the child still running; the child is left alone.
  EXPECT_EQ(sleeper.WaitForExit(100), std::nullopt);
  EXPECT_TRUE(sleeper.IsRunning());
  sleeper.SendSignal(SIGTERM);
  // Death by a signal is reported the way a shell does it, as 128 plus the signal number: 143 for
  // SIGTERM.
  EXPECT_EQ(sleeper.WaitForExit(kTimeoutMs), 128 + SIGTERM);

  DoorProcess killed({"/bin/sleep", "60"}, {}, directory.Path());
  ASSERT_TRUE(killed.Start());
  killed.Kill();
  // Kill has already collected the child, so the code is there without another wait.
  EXPECT_EQ(killed.ExitCode(), 128 + SIGKILL);
}

TEST(DoorProcessTest, PassesExactlyTheEnvironmentAndDirectory) {
  TempDirectory directory;
  DoorProcess env({"/usr/bin/env"}, {{"B", "two words; $(id)"}, {"A", "1"}}, directory.Path());
  ASSERT_TRUE(env.Start()) << env.StartError();
  ASSERT_EQ(env.WaitForExit(kTimeoutMs), 0);
  // Equality on the whole output shows that nothing is inherited from the test's own environment.
  // `$(id)` arrives as plain text, so no shell interprets it, and A comes before B although B was
  // given first.
  EXPECT_EQ(env.Output(), "A=1\nB=two words; $(id)\n");

  DoorProcess pwd({"/bin/pwd"}, {}, directory.Path());
  ASSERT_TRUE(pwd.Start());
  ASSERT_EQ(pwd.WaitForExit(kTimeoutMs), 0);
  EXPECT_EQ(pwd.Output(), directory.Path() + "\n");
}

TEST(DoorProcessTest, CapturesStandardErrorBesideAGivenStandardOutput) {
  TempDirectory directory;
  DoorProcess ls({"/bin/ls", "/nonexistent-for-test"}, {}, directory.Path());
  ls.SetStandardOutput(directory.PathOf("stdout.txt"));
  ASSERT_TRUE(ls.Start());
  // Only a non-zero exit is required. The complaint goes to standard error, which Output still
  // captures when standard output has been sent to a file; that file exists but stays empty.
  EXPECT_NE(ls.WaitForExit(kTimeoutMs), 0);
  EXPECT_NE(ls.Output().find("nonexistent-for-test"), std::string::npos) << ls.Output();
  EXPECT_EQ(directory.ReadFile("stdout.txt"), "");
}

TEST(DoorProcessTest, SaysWhyAProgramCouldNotStart) {
  TempDirectory directory;
  struct Case {
    std::vector<std::string> args;
    std::filesystem::path directory;
    const char* why;
  };
  // Both failures happen before the program runs, so Start itself must report them, with a reason,
  // and not leave them to an exit code.
  const Case cases[] = {
      {{directory.PathOf("missing").string()}, directory.Path(), "cannot execute"},
      {{"/bin/true"}, directory.PathOf("missing"), "working directory"},
  };
  for (const Case& c : cases) {
    DoorProcess door(c.args, {}, c.directory);
    EXPECT_FALSE(door.Start());
    EXPECT_NE(door.StartError().find(c.why), std::string::npos) << door.StartError();
    EXPECT_FALSE(door.IsRunning());
  }
}

TEST(DoorProcessTest, PumpsTheLineSoAProgramBlockedOnOutputFinishes) {
  TestTerminal terminal;
  TempDirectory directory;
  DoorProcess seq({"/usr/bin/seq", "1", "20000"}, {}, directory.Path());
  seq.SetStandardOutput(terminal.SlavePath());
  ASSERT_TRUE(seq.Start({&terminal}));
  // The numbers with their newlines come to 108,894 bytes, more than the line buffers. seq would
  // block on a full line and never exit if the wait did not keep reading the master.
  ASSERT_EQ(seq.WaitForExitPumping(kTimeoutMs * 3, {&terminal}), 0) << seq.Output();
  std::string expected;
  for (int i = 1; i <= 20000; ++i) expected += std::to_string(i) + "\n";
  // Each line must still end in a bare newline, so this also shows that the terminal adds no
  // carriage returns.
  EXPECT_EQ(terminal.Received(), expected);
  // With our own slave descriptor closed at the start, the program's exit reads as a hang-up.
  terminal.Pump(100);
  EXPECT_TRUE(terminal.SlaveSideClosed());
}

TEST(DoorProcessTest, HangUpSignalsAProgramWhoseControllingTerminalItIs) {
  TestTerminal terminal;
  TempDirectory directory;
  DoorProcess sleeper({"/bin/sleep", "60"}, {}, directory.Path());
  sleeper.SetStandardInput(terminal.SlavePath());
  sleeper.SetStandardOutput(terminal.SlavePath());
  // Using the line as input and output is not enough to be signalled: the kernel sends SIGHUP to
  // the process whose controlling terminal hangs up.
  sleeper.SetControllingTerminal(terminal.SlavePath());
  ASSERT_TRUE(sleeper.Start({&terminal})) << sleeper.StartError();
  // Makes sure that the child is running and has not ended by itself before the line is dropped.
  EXPECT_EQ(sleeper.WaitForExit(100), std::nullopt);
  terminal.HangUp();
  EXPECT_EQ(sleeper.WaitForExit(kTimeoutMs), 128 + SIGHUP);
}

TEST(DoorProcessTest, RunsUnderFaketime) {
  if (DoorProcess::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDirectory directory;
  DoorProcess date({"/bin/date", "+%Y-%m-%d %H:%M"}, {}, directory.Path());
  // The clock starts here and runs on, leaving half a minute before the printed minute would
  // change.
  date.UseFaketime("@2026-12-22 23:59:30");
  ASSERT_TRUE(date.Start()) << date.StartError();
  ASSERT_EQ(date.WaitForExit(kTimeoutMs), 0) << date.Output();
  EXPECT_EQ(date.Output(), "2026-12-22 23:59\n");
}

TEST(TempDirectoryTest, WritesReadsAndCleansUp) {
  std::filesystem::path kept;
  {
    TempDirectory directory;
    kept = directory.Path();
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    // The explicit length of 9 keeps the bytes from the NUL onwards, which a plain C string would
    // lose.
    const std::string bytes("line\r\n\0\xCD\x1a", 9);
    directory.WriteFile("NODE3/sub/PCBOARD.SYS", bytes);
    EXPECT_EQ(directory.ReadFile("NODE3/sub/PCBOARD.SYS"), bytes);
    EXPECT_TRUE(directory.Exists("NODE3/sub"));
    EXPECT_FALSE(directory.Exists("NODE3/missing"));
    // A path that does not exist and a path that is a directory both give no value, which differs
    // from the empty string of an empty file.
    EXPECT_EQ(directory.ReadFile("NODE3/missing"), std::nullopt);
    EXPECT_EQ(directory.ReadFile("NODE3"), std::nullopt);
    // The shorter text must replace the old content completely, with no tail of it remaining.
    directory.WriteFile("NODE3/sub/PCBOARD.SYS", "short");
    EXPECT_EQ(directory.ReadFile("NODE3/sub/PCBOARD.SYS"), "short");
    // A test that takes permissions away still leaves nothing behind.
    directory.MakeDirectory("locked/inner");
    directory.WriteFile("locked/inner/file", "x");
    // The inner directory is locked first: once the outer one has no permissions, an ordinary user
    // can no longer reach the path inside it.
    chmod(directory.PathOf("locked/inner").c_str(), 0);
    chmod(directory.PathOf("locked").c_str(), 0);
    // The macro catches the failure that WriteFile reports, so this test passes only if both the
    // climbing and the absolute path are refused.
    EXPECT_NONFATAL_FAILURE(directory.WriteFile("../escaped", "x"), "not a path inside");
    EXPECT_NONFATAL_FAILURE(directory.WriteFile("/tmp/escaped", "x"), "not a path inside");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace testsupport
