#include "lintel/sysop_shell.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display/status_line.h"
#include "display/write_text.h"
#include "lintel/input_line.h"
#include "lintel/open_line.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "platform/services.h"
#include "platform/waiter.h"
#include "tests/lintel/kit_test_fixture.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/scripted_line.h"
#include "tests/support/temp_directory.h"

namespace lintel {
namespace {

using testsupport::ScriptedKeyboard;

const std::string kF5 = ScriptedKeyboard::Extended(0x3F);
constexpr const char* kBack = "I'm back. Thanks for waiting!";
constexpr const char* kExited = "Sysop has exited to DOS ...";

// Everything a session needs but the console, which a test gives: headless or a terminal.
struct ShellWorld {
  ShellWorld(platform::LocalConsole& consoleIn, std::map<std::string, std::string> settings)
      : console(consoleIn),
        environment(std::move(settings)),
        paths(environment),
        commands(paths, environment, console, commandClock, commandWaiter),
        keyboard(keys, console, "m"),
        services{clock, waiter, line, console, keyboard, paths, commands, environment},
        session(services) {}

  // A remote ANSI caller with an hour left, called in at the given time of day.
  void CallAt(int hour, int minute, int second) {
    clock.SetTimeOfDay(hour, minute, second);
    start = clock.MonotonicMs();
    getsys::SessionRecord& r = session.record;
    r.crLf = "\r\n";
    r.escChar = "\x1b";
    r.cursorRow = 1;
    r.cursorCol = 1;
    r.displayOn = -1;
    r.ansiDetected = -1;
    r.ansiGraphics = -1;
    r.doorName = "TALVERN ";
    r.doorVersion = "1.0";
    r.userName = "John Doe";
    r.bbsProgramName = "Wildcat!";
    r.connectSpeed = "14400";
    r.commPort = 1;
    r.nodeNumber = 1;
    r.minutesAtStart = 60;
    r.doorStartMinute = platform::MinutesOfDay(clock.Now());
    r.logonMinute = r.doorStartMinute;
    r.logonTimeText = platform::TimeText(clock.Now()).substr(0, 5);
    r.dropFileKind = getsys::kGtuserBbs;
    int16_t status = 0;
    line.CommOpen(1, status, 0, 0, 0, 3, 0);
    display::DrawStatusLine(session);
    ArmCarrierNotification(session);
  }

  int64_t At(double seconds) const { return start + static_cast<int64_t>(seconds * 1000); }
  int32_t SecondOfDay() const { return platform::SecondsOfDay(clock.Now()); }
  void Ask() { InputLine(session, 0, 0, 3, 0, 1, "YOUR ANSWER =====> ", 11, 0, 21, 4, 1); }
  std::string Row(int row) const { return kittest::TrimRight(console.RowText(row)); }

  platform::LocalConsole& console;
  platform::ManualClock clock;
  platform::ManualWaiter waiter{clock};
  testsupport::ScriptedLine line{clock};
  ScriptedKeyboard keys{clock};
  platform::MapEnvironment environment;
  platform::DosPaths paths;
  // The shell is a real program: it is waited for on the real clock.
  platform::SystemClock commandClock;
  platform::PollWaiter commandWaiter{commandClock};
  platform::CommandInterpreter commands;
  kittest::PictureKeyboard keyboard;
  platform::Services services;
  getsys::Session session;
  int64_t start = 0;
};

class SysopShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  testsupport::TempDirectory dir_;
  std::filesystem::path previous_;
  platform::LocalConsole headless_;
  ShellWorld w_{headless_, {}};
};

// ---------------------------------------------------------------------------------------
// Headless: no shell can run, the message stays up and the call goes on.

TEST_F(SysopShellTest, F5OnAHeadlessConsoleShowsTheMessageAndTheCallGoesOn) {
  w_.CallAt(10, 11, 12);
  display::WriteText(w_.session, "Welcome to the event door",
                     {.colour = 14, .row = 2, .column = 1});
  w_.line.Arrive("a", w_.At(1));
  w_.line.Arrive("b", w_.At(1.1));
  w_.keys.Press(kF5, w_.At(2));
  w_.line.Arrive("\r", w_.At(3));  // at the Enter prompt after the shell
  w_.line.Arrive("c", w_.At(10));
  w_.line.Arrive("\r", w_.At(11));
  w_.Ask();
  EXPECT_EQ(w_.session.record.inputText, "abc");

  const std::string& sent = w_.line.Sent();
  const size_t exited = sent.find(kExited);
  const size_t back = sent.find(kBack);
  const size_t prompt = sent.find("Press (");
  ASSERT_NE(exited, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(exited, back);
  EXPECT_LT(back, prompt);
  // Centred: (80 - 29) / 2 = column 25, two lines below the cleared screen's top.
  EXPECT_EQ(sent.substr(back - 10 - 7, 7), "\x1b[3;25f");

  // Afterwards the question is back on both screens with what was typed.
  const kittest::CallerScreen caller(sent);
  EXPECT_EQ(caller.Row(2), "Welcome to the event door");
  EXPECT_EQ(caller.Row(21), "   YOUR ANSWER =====> abc");
  EXPECT_EQ(w_.Row(2), "Welcome to the event door");
  EXPECT_EQ(w_.Row(21), "   YOUR ANSWER =====> abc");
  EXPECT_EQ(w_.console.TextWindowBottom(), 23);
}

TEST_F(SysopShellTest, TheSystemsMessageStaysUpThreeSecondsOrUntilAKey) {
  w_.CallAt(10, 11, 12);
  w_.line.Arrive("\r");  // the caller is ready at the Enter prompt
  const int64_t before = w_.clock.MonotonicMs();
  SysopShell(w_.session);
  EXPECT_EQ(w_.clock.MonotonicMs(), platform::TickDeadlineMs(before, 3));

  // A key ends the wait early, and it is taken: it does not reach the next answer.
  w_.line.Arrive("\r");
  w_.keys.Press("m", w_.clock.MonotonicMs() + 1000);
  const int64_t again = w_.clock.MonotonicMs();
  SysopShell(w_.session);
  EXPECT_EQ(w_.clock.MonotonicMs(), again + 1000);
  EXPECT_FALSE(w_.keys.HasPendingInput());
  ASSERT_EQ(w_.keyboard.pictures.size(), 1u);
  const std::vector<std::string>& shown = w_.keyboard.pictures[0];
  EXPECT_EQ(shown[0], "Bad command or file name");
  for (size_t row = 1; row < shown.size(); ++row) EXPECT_EQ(shown[row], "") << row + 1;
}

TEST_F(SysopShellTest, TheKeyboardTimeOutCountsFromTheSysopsReturn) {
  w_.CallAt(10, 11, 12);
  w_.keys.Press(kF5, w_.At(2));
  w_.line.Arrive("\r", w_.At(3));
  bool ended = false;
  try {
    w_.Ask();
  } catch (const platform::ProgramExit&) {
    ended = true;
  }
  ASSERT_TRUE(ended);
  EXPECT_NE(w_.line.Sent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
  // Back from the shell when the message's three seconds were up; 301 idle seconds later
  // the time-out is seen at the start of that second, and its own 3 seconds follow.
  const int64_t returned = platform::TickDeadlineMs(w_.At(2), 3);
  const int64_t returnSecond = (returned - w_.start) / 1000;
  ASSERT_NE(returnSecond, 2) << "the return must lie in another second than F5";
  EXPECT_EQ(w_.clock.MonotonicMs(), platform::TickDeadlineMs(w_.At(returnSecond + 301.0), 3));
}

TEST_F(SysopShellTest, TheShellsMinutesCountAsUsed) {
  w_.CallAt(10, 0, 58);
  w_.session.record.lastKeySecond = 1;
  w_.line.Arrive("\r");
  const int32_t before = w_.SecondOfDay();
  SysopShell(w_.session);
  // 10:00:58 to 10:01:01: a minute of the clock has gone and is not given back.
  EXPECT_EQ(w_.session.record.sysopTimeAdjust, 0);
  EXPECT_EQ(w_.session.record.minutesLeft, 59);
  EXPECT_EQ(w_.console.RowText(25).substr(70, 3), " 59");
  // The keyboard time-out starts anew at the return.
  EXPECT_EQ(w_.session.record.lastKeySecond, before + 2);
}

// ---------------------------------------------------------------------------------------
// On a terminal: the sysop's shell really runs there.

// Reads the master side of the sysop's terminal on its own thread, so the console and the
// shell can always write; the output is handed over after Stop().
class TerminalReader {
 public:
  explicit TerminalReader(int masterFd) : master_(masterFd), thread_([this] { Read(); }) {}
  ~TerminalReader() {
    Stop();
    close(master_);
  }
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  const std::string& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return output_;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 50) <= 0) continue;
      if (!ReadSome()) poll(nullptr, 0, 10);  // nobody on the slave side just now
    }
    // What the shell wrote just before the stop is still waiting: take it too.
    while (ReadSome()) {
    }
  }
  bool ReadSome() {
    pollfd readable{master_, POLLIN, 0};
    if (poll(&readable, 1, 0) <= 0) return false;
    std::array<char, 4096> buffer;
    const ssize_t got = read(master_, buffer.data(), buffer.size());
    if (got <= 0) return false;
    output_.append(buffer.data(), static_cast<size_t>(got));
    return true;
  }

  int master_;
  std::atomic<bool> stop_{false};
  std::string output_;
  std::thread thread_;
};

class SysopShellTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    std::filesystem::current_path(previous_);
  }

  std::string Script(const std::string& body) {
    dir_.WriteFile("shell.sh", "#!/bin/sh\n" + body);
    const std::string path = dir_.PathOf("shell.sh").string();
    chmod(path.c_str(), 0755);
    return path;
  }

  // Takes over both ends: the console owns the slave, the reader the master.
  int TakeMaster() { return std::exchange(master_, -1); }
  platform::UniqueFd TakeSlave() { return platform::UniqueFd(std::exchange(slave_, -1)); }

  testsupport::TempDirectory dir_;
  std::filesystem::path previous_;
  int master_ = -1;
  int slave_ = -1;
  // What the sysop's terminal paints by; the session's own waits run on the world's clock.
  platform::SystemClock terminalClock_;
};

TEST_F(SysopShellTerminalTest, TheShellRunsOnTheSysopsTerminalAndTheCallGoesOn) {
  const std::string marker = dir_.PathOf("marker").string();
  const std::string shell =
      Script("if [ -t 0 ] && [ -t 1 ]; then echo terminal > '" + marker + "'; else echo none > '" +
             marker + "'; fi\necho hello from the shell\nexit 3\n");
  TerminalReader reader(TakeMaster());
  {
    platform::LocalConsole console(TakeSlave(), terminalClock_);
    ShellWorld w(console, {{"SHELL", shell}});
    w.CallAt(10, 11, 12);
    w.session.record.inputText = "ab";
    w.session.record.cursorRow = 21;
    w.session.record.cursorCol = 24;
    w.line.Arrive("\r");
    const int64_t before = w.clock.MonotonicMs();
    SysopShell(w.session);

    EXPECT_EQ(w.session.record.inputText, "ab");
    EXPECT_EQ(w.session.record.cursorRow, 21);
    EXPECT_EQ(w.session.record.cursorCol, 24);
    EXPECT_EQ(w.clock.MonotonicMs(), before) << "a shell that ran leaves no message to wait on";
    const std::string& sent = w.line.Sent();
    EXPECT_LT(sent.find(kExited), sent.find(kBack));
    EXPECT_NE(sent.find(kBack), std::string::npos);
    EXPECT_TRUE(console.HasTerminal());
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      EXPECT_EQ(w.Row(row).find("Bad command"), std::string::npos) << row;
    }
  }
  EXPECT_EQ(dir_.ReadFile("marker"), std::optional<std::string>("terminal\n"));
  EXPECT_NE(reader.Stop().find("hello from the shell"), std::string::npos);
}

TEST_F(SysopShellTerminalTest, AShellThatCannotStartShowsTheSystemsMessageAndTheCallGoesOn) {
  TerminalReader reader(TakeMaster());
  platform::LocalConsole console(TakeSlave(), terminalClock_);
  ShellWorld w(console, {{"SHELL", dir_.PathOf("no-such-shell").string()}});
  w.CallAt(10, 11, 12);
  w.line.Arrive("\r");
  w.keys.Press("m", w.clock.MonotonicMs() + 500);
  SysopShell(w.session);
  ASSERT_EQ(w.keyboard.pictures.size(), 1u);
  EXPECT_EQ(w.keyboard.pictures[0][0], "Bad command or file name");
  EXPECT_NE(w.line.Sent().find(kBack), std::string::npos);
}

}  // namespace
}  // namespace lintel
