// The console on a terminal: a pseudo-terminal whose slave side is the sysop's terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/console/screen_renderer.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "platform/unique_fd.h"
#include "tests/platform/local_console_fixture.h"

namespace platform {
namespace {

// Compares the flag words and the control characters one by one, because a memcmp of the whole
// struct would also compare padding.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The master end plays the sysop's screen and keyboard. observer_ is a slave descriptor that the
// test keeps for itself, so the terminal mode can be read after the console has closed its own.
// Output piles up in received_ until Drain clears it, so a test must drain before an action whose
// output it wants to see alone.
class LocalConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master_, &observer_, name.data(), nullptr, nullptr), 0);
    slavePath_ = name.data();
    ASSERT_EQ(tcgetattr(observer_, &original_), 0);
  }
  void TearDown() override {
    // The hang-up test closes the master itself and sets it to -1, which keeps it from being
    // closed twice.
    if (master_ >= 0) close(master_);
    close(observer_);
  }

  platform::UniqueFd OpenSlave() const {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    return platform::UniqueFd(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }

  termios Mode() const {
    termios mode{};
    tcgetattr(observer_, &mode);
    return mode;
  }

  // Reads what the console painted until `wanted` shows up or five seconds pass.
  bool ReadUntil(std::string_view wanted) {
    // One deadline covers the whole search, so each read gets only the time that is left. A
    // sequence may arrive in pieces, which is why the search runs over all of received_; text
    // already there counts at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received_.find(wanted) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ReadFor(static_cast<int>(left.count()));
    }
    return true;
  }

  // Reads whatever arrives within `timeoutMs`; true when something did.
  bool ReadFor(int timeoutMs) {
    pollfd readable{master_, POLLIN, 0};
    // A timeout, a poll error and a hang-up with no data left all count as nothing read.
    if (poll(&readable, 1, timeoutMs) <= 0 || (readable.revents & POLLIN) == 0) return false;
    std::array<char, 4096> buffer;
    const ssize_t count = read(master_, buffer.data(), buffer.size());
    if (count <= 0) return false;
    received_.append(buffer.data(), static_cast<size_t>(count));
    return true;
  }

  void Drain() {
    // Stops after 100 ms of silence, then forgets what was read.
    while (ReadFor(100)) {
    }
    received_.clear();
  }

  int master_ = -1;
  int observer_ = -1;
  std::string slavePath_;
  termios original_{};
  std::string received_;
  SystemClock clock_;
};

TEST_F(LocalConsoleTerminal, TakesTheTerminalInRawModeAndGivesItBackOnDestruction) {
  {
    LocalConsole console(OpenSlave(), clock_);
    EXPECT_TRUE(console.HasTerminal());
    EXPECT_GE(console.TerminalDescriptor(), 0);
    const termios raw = Mode();
    // With these flags off, keys arrive one by one, are not echoed, and Ctrl-C is a key instead of
    // a signal.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_FALSE(SameMode(raw, original_));
    ASSERT_TRUE(ReadUntil("\x1b[?1049h")) << "the alternate screen";
  }
  EXPECT_TRUE(SameMode(Mode(), original_));
  EXPECT_TRUE(ReadUntil("\x1b[?1049l")) << "back to the normal screen";
}

TEST_F(LocalConsoleTerminal, PaintsGlyphsAndColoursAndNothingWhenNothingChanged) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h")) << "the first full paint";
  Drain();

  // 0xB0 and 0xDB must arrive as two adjacent UTF-8 characters, with no colour change between
  // them. Further on, the colour has to be followed directly by the cent sign, so the 0x01 written
  // before it may leave no glyph.
  console.WriteConsole("\x1b[1;31m\xb0\xdb\x1b[0;44m\x01\x9b");
  console.Paint();
  EXPECT_TRUE(ReadUntil(Utf8(U'\u2591') + Utf8(U'\u2588')));
  EXPECT_NE(received_.find(AttributeSgr(0x0C)), std::string::npos) << "bright red";
  EXPECT_TRUE(ReadUntil(AttributeSgr(0x17) + Utf8(U'\u00a2'))) << "0x9B is the cent sign";
  Drain();

  console.Paint();
  EXPECT_FALSE(ReadFor(300)) << "a second paint without change must write nothing";

  console.WriteCell(24, 1, 0x18, 0x70);
  console.Paint();
  EXPECT_TRUE(ReadUntil("\x1b[24;1H" + AttributeSgr(0x70) + Utf8(U'\u2191')));
  EXPECT_EQ(received_.find("\x1b[2J"), std::string::npos) << "a change is no full repaint";
}

TEST_F(LocalConsoleTerminal, LongOutputPaintsWithoutAnExplicitPaint) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  Drain();
  // The console paints by itself once 50 ms have passed; keep writing until it did.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool painted = false;
  while (!painted && std::chrono::steady_clock::now() < deadline) {
    console.WriteConsole("\rmarker");
    // ReadFor both waits 10 ms and looks for output. ReadUntil runs only once something has
    // arrived, as it could otherwise block for the full five seconds.
    painted = ReadFor(10) && ReadUntil("marker");
  }
  EXPECT_TRUE(painted);
}

TEST_F(LocalConsoleTerminal, SuspendGivesTheNormalModeBackAndResumeRepaints) {
  LocalConsole console(OpenSlave(), clock_);
  console.WriteConsole("hello_sysop");
  console.Paint();
  ASSERT_TRUE(ReadUntil("hello_sysop"));
  const termios raw = Mode();
  // Without this, the sequences awaited below could be matched by output from before the
  // suspension.
  Drain();

  console.SuspendTerminal();
  EXPECT_TRUE(SameMode(Mode(), original_));
  EXPECT_TRUE(ReadUntil("\x1b[?25h\x1b[?1049l"));
  EXPECT_EQ(console.keyboard().PollDescriptor(), -1) << "the child program's keys";
  Drain();

  // Nothing is written after the drain, so the text seen again can only come from a repaint out of
  // the console's own screen.
  console.ResumeTerminal();
  EXPECT_TRUE(SameMode(Mode(), raw));
  EXPECT_TRUE(ReadUntil("\x1b[?1049h"));
  EXPECT_TRUE(ReadUntil("hello_sysop")) << "a full repaint";
  EXPECT_GE(console.keyboard().PollDescriptor(), 0);
}

TEST_F(LocalConsoleTerminal, TheBellGoesToTheTerminal) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  Drain();
  // There is no Paint call in this test: both ways of ringing must reach the terminal by
  // themselves.
  console.Bell();
  EXPECT_TRUE(ReadUntil("\a"));
  Drain();
  console.WriteConsole("\a");
  EXPECT_TRUE(ReadUntil("\a")) << "BEL written to the console device";
}

TEST_F(LocalConsoleTerminal, ATerminalThatGoesAwayLeavesAHeadlessConsole) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  // Closing the only master descriptor hangs up the slave side, on which the console's later reads
  // and writes fail.
  close(master_);
  master_ = -1;
  // Reading the keyboard finds the hang-up; painting must survive it.
  EXPECT_EQ(console.keyboard().ReadKey(), "");
  for (int i = 0; i < 3; ++i) {
    console.WriteConsole("still here\r\n");
    console.Bell();
    console.Paint();
  }
  EXPECT_FALSE(console.HasTerminal());
  EXPECT_EQ(console.keyboard().PollDescriptor(), -1);
  // The three loop rounds filled rows 1 to 3, so the virtual screen went on working without a
  // terminal.
  EXPECT_EQ(console.RowText(3).substr(0, 10), "still here");
}

TEST_F(LocalConsoleTerminal, OpenTakesTheDeviceNamedBySetting) {
  MapEnvironment environment(std::map<std::string, std::string>{{"LINTEL_CONSOLE", slavePath_}});
  // The caller is on stdio here as well, yet a device named in the setting is still opened.
  auto console = LocalConsole::Open(environment, true, clock_);
  EXPECT_TRUE(console->HasTerminal());
  EXPECT_EQ(Mode().c_lflag & ICANON, 0u);
}

TEST_F(LocalConsoleTerminal, ACrashGivesTheTerminalBack) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A core limit of zero keeps the deliberate abort from leaving a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    LocalConsole console(OpenSlave(), clock_);
    console.WriteConsole("\x1b[1;31mabout to crash");
    console.Paint();
    // abort() runs no destructors, so the terminal has to be restored on the way through the crash
    // itself.
    std::abort();
  }
  ASSERT_TRUE(ReadUntil("about to crash"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT) << "the crash still ends the program";
  EXPECT_TRUE(ReadUntil("\x1b[0m\x1b[?25h\x1b[?1049l"));
  // Read through the parent's own descriptor, which outlives the child.
  EXPECT_TRUE(SameMode(Mode(), original_));
}

TEST_F(LocalConsoleTerminal, ProgramOutputIsPaintedAtOnce) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  Drain();
  console.WriteOutput("Press any key to continue . . .\r\n");
  // No paint call and no time passing: output of a program that goes on running shows now.
  EXPECT_TRUE(ReadUntil("continue"));
}

// The sysop's shell starts on a cleared screen, and the door's last picture stays on the
// terminal's normal screen after the end, the cursor below it.
TEST_F(LocalConsoleTerminal, AShellGetsAClearedScreenAndTheLastPictureStays) {
  {
    LocalConsole console(OpenSlave(), clock_);
    console.WriteConsole("door_picture");
    console.Paint();
    ASSERT_TRUE(ReadUntil("door_picture"));
    Drain();
    console.SuspendTerminal();
    ASSERT_TRUE(ReadUntil("\x1b[?1049l"));
    EXPECT_TRUE(ReadUntil("\x1b[H\x1b[2J")) << "the normal screen cleared for the shell";
    console.ResumeTerminal();
    Drain();
    console.WriteConsole("\r\nReturning you to DOS");
    console.Paint();
    ASSERT_TRUE(ReadUntil("DOS")) << received_;
    Drain();
  }
  ASSERT_TRUE(ReadUntil("\x1b[?1049l"));
  // Searching from the switch to the normal screen onwards leaves out any painting done on the
  // alternate screen.
  const size_t left = received_.find("\x1b[?1049l");
  EXPECT_TRUE(ReadUntil("Returning you to DOS")) << "the picture again, on the normal screen";
  EXPECT_NE(received_.find("door_picture", left), std::string::npos);
  // The picture is in row 1 and the farewell in row 2, so row 3 is the first one free.
  EXPECT_TRUE(ReadUntil("\x1b[3;1H")) << "the cursor below it";
}

}  // namespace
}  // namespace platform
