#include "lintel/sysop_chat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/status_line.h"
#include "display/write_text.h"
#include "lintel/input_line.h"
#include "lintel/open_line.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/run_time_error.h"
#include "platform/services.h"
#include "tests/lintel/kit_test_fixture.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"
#include "tests/support/test_terminal.h"

namespace lintel {
namespace {

using testsupport::ScriptedKeyboard;

const std::string kF10 = ScriptedKeyboard::Extended(0x44);
const std::string kEsc = "\x1b";

// Plays what the door sent into the caller's terminal, as the line would have carried it.
void PlayInto(testsupport::TestTerminal& terminal, std::string_view bytes) {
  const int fd = open(terminal.SlavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const size_t total = bytes.size();
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), std::min<size_t>(bytes.size(), 1024));
    if (written > 0) bytes.remove_prefix(static_cast<size_t>(written));
    terminal.Pump(written > 0 ? 0 : 100);
  }
  close(fd);
  for (int i = 0; i < 100 && terminal.Received().size() < total; ++i) terminal.Pump(100);
  ASSERT_EQ(terminal.Received().size(), total);
}

class SysopChatTest : public ::testing::Test {
 protected:
  SysopChatTest()
      // Pictures of the local screen at ESC: the moment the sysop ends the chat.
      : keyboard_(io_.keyboard, io_.console, kEsc),
        services_{io_.clock, io_.waiter, io_.line,     io_.console,
                  keyboard_, io_.paths,  io_.commands, io_.environment},
        session_(services_) {}

  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // A remote ANSI caller with an hour left, called in at the given time of day.
  void CallAt(int hour, int minute, int second) {
    io_.clock.SetTimeOfDay(hour, minute, second);
    start_ = io_.clock.MonotonicMs();
    getsys::SessionRecord& r = record();
    r.crLf = "\r\n";
    r.escChar = kEsc;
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
    r.doorStartMinute = platform::MinutesOfDay(io_.clock.Now());
    r.logonMinute = r.doorStartMinute;
    r.logonTimeText = platform::TimeText(io_.clock.Now()).substr(0, 5);
    r.dropFileKind = getsys::kGtuserBbs;
    // As start-up does: the idle clock starts with the call.
    r.lastKeySecond = platform::SecondsOfDay(io_.clock.Now());
    int16_t status = 0;
    io_.line.CommOpen(1, status, 0, 0, 0, 3, 0);
    display::DrawStatusLine(session_);
    ArmCarrierNotification(session_);
  }

  getsys::SessionRecord& record() { return session_.record; }
  const std::string& Sent() { return io_.line.Sent(); }
  // Monotonic time `seconds` after the call began.
  int64_t At(double seconds) const { return start_ + static_cast<int64_t>(seconds * 1000); }

  // The door's question, without a time-out of its own so a long chat cannot end it.
  void Ask() { InputLine(session_, 0, 0, 3, 0, 1, "YOUR ANSWER =====> ", 11, 0, 21, 4, 1); }

  // The caller types `text` one key a tenth of a second from `at` on; the sysop likewise.
  void CallerTypes(const std::string& text, double at) {
    for (size_t i = 0; i < text.size(); ++i) {
      io_.line.Arrive(std::string(1, text[i]), At(at + 0.1 * static_cast<double>(i)));
    }
  }
  void SysopTypes(const std::string& text, double at) {
    for (size_t i = 0; i < text.size(); ++i) {
      io_.keyboard.Press(std::string(1, text[i]), At(at + 0.1 * static_cast<double>(i)));
    }
  }
  // The caller says something every 20 seconds, so no time-out comes during a long chat.
  void KeepTalking(double from, double to) {
    for (double at = from; at < to; at += 20) CallerTypes(".", at);
  }

  // The caller's "ab", F10 at `chatAt`, the chat until ESC at `endAt`, the caller's Enter at
  // the prompt after it and then "c" and Enter for the question.
  void ChatDuringQuestion(double chatAt, double endAt) {
    CallerTypes("ab", chatAt - 1);
    io_.keyboard.Press(kF10, At(chatAt));
    io_.keyboard.Press(kEsc, At(endAt));
    CallerTypes("\r", endAt + 2);
    CallerTypes("c\r", endAt + 4);
    Ask();
  }

  std::string Row(int row) { return kittest::TrimRight(io_.console.RowText(row)); }

  testsupport::TempDirectory dir_;
  std::filesystem::path previous_;
  testsupport::TestServices io_;
  kittest::PictureKeyboard keyboard_;
  platform::Services services_;
  getsys::Session session_;
  int64_t start_ = 0;
};

TEST_F(SysopChatTest, TheChatsMinutesAreGivenBackIncludingAcrossMidnight) {
  struct Case {
    int hour, minute, second;
    double chatAt, endAt;
    int16_t minutes;
    const char* begun;
    const char* ended;
  };
  const Case cases[] = {
      {10, 0, 0, 2, 425, 7, "10:00", "10:07"},   // 10:00:02 to 10:07:05
      {23, 58, 0, 2, 310, 5, "23:58", "00:03"},  // 23:58:02 to 00:03:10
      {10, 0, 0, 2, 50, 0, "10:00", "10:00"},
      {10, 0, 58, 1, 3, 1, "10:00", "10:01"},  // by the clock's minutes, not the seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.begun << " to " << c.ended);
    io_.line.ClearSent();
    CallAt(c.hour, c.minute, c.second);
    record().sysopTimeAdjust = 3;
    KeepTalking(c.chatAt + 1, c.endAt);
    ChatDuringQuestion(c.chatAt, c.endAt);
    EXPECT_EQ(record().sysopTimeAdjust, 3 - c.minutes);
    EXPECT_EQ(record().inputText, "abc");
    EXPECT_EQ(record().chatActive, 0);
    EXPECT_EQ(kittest::Count(Sent(), std::string("Sysop CHAT active at ") + c.begun), 1u);
    EXPECT_EQ(kittest::Count(Sent(), std::string("Sysop CHAT ended at ") + c.ended), 1u);
  }
}

TEST_F(SysopChatTest, TheChatTimeDoesNotCountAgainstTheCaller) {
  CallAt(10, 0, 0);
  KeepTalking(3, 425);
  ChatDuringQuestion(2, 425);
  // Seven minutes gone, seven given back: the hour is still whole.
  display::DrawStatusLine(session_);
  EXPECT_EQ(record().minutesLeft, 60);
  EXPECT_EQ(io_.console.RowText(25).substr(70, 3), " 60");
}

TEST_F(SysopChatTest, BothSidesTypeIntoTheSameLinesWithWrap) {
  CallAt(10, 11, 12);
  // Row 3: the caller, then the sysop, then the caller again, then Enter from the sysop.
  CallerTypes("hello ", 2);
  SysopTypes("there", 3);
  CallerTypes("!", 4);
  SysopTypes("\r", 5);
  // Row 4: the sysop's 60 x, then the caller's word that passes column 80.
  SysopTypes(std::string(60, 'x') + " ", 6);
  CallerTypes(std::string(25, 'y'), 14);
  io_.keyboard.Press(kF10, At(1));
  io_.keyboard.Press(kEsc, At(20));
  CallerTypes("\r", 21);
  CallerTypes("\r", 22);
  Ask();

  const std::vector<std::string> expected = {"Sysop CHAT active at 10:11", "", "hello there!",
                                             std::string(60, 'x'), std::string(25, 'y')};
  ASSERT_EQ(keyboard_.pictures.size(), 1u);
  const std::vector<std::string>& local = keyboard_.pictures[0];
  const size_t chatEnd = Sent().find("Sysop CHAT ended");
  ASSERT_NE(chatEnd, std::string::npos);
  const kittest::CallerScreen caller(Sent().substr(0, chatEnd));
  for (size_t i = 0; i < expected.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(local[i], expected[i]) << "local row " << row;
    EXPECT_EQ(caller.Row(row), expected[i]) << "caller row " << row;
  }
}

TEST_F(SysopChatTest, TheInterruptedQuestionComesBackOnBothScreens) {
  CallAt(10, 11, 12);
  display::WriteText(session_, "Welcome to the event door", {.colour = 14, .row = 2, .column = 1});
  display::WriteText(session_, "Sign up below", {.colour = 10, .row = 4, .column = 30});
  CallerTypes("hello", 7);
  ChatDuringQuestion(5, 10);
  ASSERT_EQ(record().inputText, "abc");

  // The caller's screen just before the chat cleared it, and at the end.
  const std::string clear = display::AnsiColourSequence(session_, 15, 0) + "\x1b[2J";
  const size_t chatBegins = Sent().find("Sysop CHAT active");
  ASSERT_NE(chatBegins, std::string::npos);
  const size_t cleared = Sent().rfind(clear, chatBegins);
  ASSERT_NE(cleared, std::string::npos);
  const kittest::CallerScreen before(Sent().substr(0, cleared));
  const kittest::CallerScreen after(Sent());
  EXPECT_EQ(before.Row(2), "Welcome to the event door");
  EXPECT_EQ(before.Row(21), "   YOUR ANSWER =====> ab");
  for (int row = 1; row <= 23; ++row) {
    const std::string expected = row == 21 ? before.Row(row) + "c" : before.Row(row);
    EXPECT_EQ(after.Row(row), expected) << "caller row " << row;
    EXPECT_EQ(Row(row), expected) << "local row " << row;
  }
  // The caller's terminal shows the colours again, and its cursor is after the answer.
  testsupport::TestTerminal terminal;
  PlayInto(terminal, Sent());
  EXPECT_EQ(kittest::TrimRight(terminal.RowText(2)), "Welcome to the event door");
  EXPECT_EQ(kittest::TrimRight(terminal.RowText(21)), "   YOUR ANSWER =====> abc");
  EXPECT_EQ(terminal.CellColours(2, 1).fg, 14);
  EXPECT_EQ(terminal.CellColours(4, 30).fg, 10);
  EXPECT_EQ(terminal.CellColours(21, 4).fg, 11);
  EXPECT_EQ(terminal.CellColours(21, 23).fg, 3);
  EXPECT_EQ(io_.console.CellAt(2, 1).attribute, 0x0E);

  // The chat really was on the caller's screen in between.
  const kittest::CallerScreen during(Sent().substr(0, Sent().find("Sysop CHAT ended")));
  EXPECT_EQ(during.Row(2), "");
  EXPECT_EQ(during.Row(3), "hello");
}

TEST_F(SysopChatTest, AChatWithTheDisplayOffIsShownLocallyAndTheScreenClearedAfter) {
  CallAt(10, 11, 12);
  record().displayOn = 0;
  io_.console.ClearAll();
  CallerTypes("hi sysop", 3);
  ChatDuringQuestion(2, 6);
  ASSERT_EQ(keyboard_.pictures.size(), 1u);
  EXPECT_EQ(keyboard_.pictures[0][0], "Sysop CHAT active at 10:11");
  EXPECT_EQ(keyboard_.pictures[0][2], "hi sysop");
  EXPECT_NE(keyboard_.pictures[0][23].find("John Doe"), std::string::npos) << "the status rows";

  EXPECT_EQ(record().displayOn, 0);
  for (int row = 1; row <= platform::kScreenRows; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_EQ(record().inputText, "abc");
  EXPECT_NE(Sent().find("Sysop CHAT ended"), std::string::npos);
}

TEST_F(SysopChatTest, TheDisplayStaysOnAfterAChatThatBeganWithItOn) {
  CallAt(10, 11, 12);
  ChatDuringQuestion(2, 6);
  EXPECT_EQ(record().displayOn, -1);
  EXPECT_NE(io_.console.RowText(24).find("John Doe"), std::string::npos);
}

TEST_F(SysopChatTest, F10DuringTheChatStartsNoSecondChat) {
  CallAt(10, 11, 12);
  io_.keyboard.Press(kF10, At(3));
  CallerTypes("x", 4);
  io_.keyboard.Press(kF10, At(5));
  ChatDuringQuestion(2, 8);
  EXPECT_EQ(kittest::Count(Sent(), "Sysop CHAT active"), 1u);
  EXPECT_EQ(kittest::Count(Sent(), "Sysop CHAT ended"), 1u);
  EXPECT_EQ(kittest::Count(Sent(), "Press ("), 1u);
  EXPECT_EQ(record().inputText, "abc");
}

TEST_F(SysopChatTest, ACallerWhoHangsUpDuringTheChatEndsTheSessionAsCarrierLoss) {
  CallAt(10, 11, 12);
  CallerTypes("bye", 3);
  io_.line.HangUpAt(At(30));
  io_.keyboard.Press(kF10, At(2));
  io_.keyboard.Press(kEsc, At(100));
  bool ended = false;
  try {
    Ask();
  } catch (const platform::ProgramExit& exit) {
    ended = exit.exitCode == 0;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(io_.clock.MonotonicMs(), At(30));
  EXPECT_NE(Row(10).find("Carrier lost ... Loading Wildcat!"), std::string::npos) << Row(10);
  EXPECT_EQ(Sent().find("Thank you for using"), std::string::npos);
  EXPECT_EQ(Sent().find("Sysop CHAT ended"), std::string::npos);
  EXPECT_EQ(io_.line.CloseCount(), 1);
}

}  // namespace
}  // namespace lintel
