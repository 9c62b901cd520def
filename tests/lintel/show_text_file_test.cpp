/*
 * Runs ShowTextFile and SendScreenFile on small files in a temporary directory and compares the
 * bytes sent, the sysop's screen, the keys left unread and the session record. ShowTextFile works
 * by lines: it adds a NUL and a line end to each, stops for a prompt after every 21, and joins the
 * whole file into one text when it finds certain cursor movements. SendScreenFile passes the bytes
 * on unchanged, in pieces, and can look for an abort key before each piece. Expected clear and
 * prompt bytes come from a second session, so they follow the kit's own output.
 */
#include "lintel/show_text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/status_line.h"
#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/prompts.h"
#include "platform/clock.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace lintel {
namespace {

// A caller with an hour left whose session needs nothing written back at its end.
void PrepareCall(testsupport::TestSession& t) {
  auto& r = t.session.record;
  // Logon and door start share the clock's present minute, so the call begins with no time used
  // up.
  const int16_t now = platform::MinutesOfDay(t.io.clock.Now());
  r.userName = "JOHN DOE";
  r.bbsProgramName = "WILDCAT";
  r.minutesAtStart = 60;
  r.minutesLeft = 60;
  r.logonMinute = now;
  r.doorStartMinute = now;
  r.keyboardTimeoutSeconds = 300;
  r.dropFileKind = getsys::kGtuserBbs;
}

std::vector<size_t> FindAll(const std::string& text, std::string_view needle) {
  std::vector<size_t> at;
  // Searches on from one byte after each hit, so overlapping hits count too, and a line sent twice
  // shows up as two positions.
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) {
    at.push_back(p);
  }
  return at;
}

// The lines of a screen file without their ends, as the door reads them.
std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    // A last line without a line end still counts, but a final line end opens no further line:
    // "a\r\nb" gives two lines, "a\r\n" one and an empty file none.
    if (end == std::string::npos) {
      lines.push_back(file.substr(start));
      break;
    }
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string NumberedLines(int count, const char* prefix) {
  std::string file;
  for (int n = 1; n <= count; ++n) {
    file += prefix + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
  }
  return file;
}

// How a shown line reaches the caller when the file is shown line by line.
std::string SentLine(int n) {
  return "Line " + std::string(n < 10 ? "0" : "") + std::to_string(n) + std::string(1, '\0') +
         "\r\n";
}

enum class Procedure { Show, Send };

const char* NameOf(Procedure p) {
  return p == Procedure::Show ? "ShowTextFile" : "SendScreenFile";
}

// Makes the temporary directory the current one, so that bare file names and the error log resolve
// there. TearDown goes back before the members are destroyed, so the directory is no longer the
// current one when it is removed.
class ScreenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    PrepareCall(t_);
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  getsys::SessionRecord& record() { return t_.session.record; }
  const std::string& Sent() { return t_.io.line.Sent(); }

  // The last argument means something different for each procedure: ShowTextFile clears the screen
  // first when it is 1, SendScreenFile lets a key stop it. Tests that run both and have keys or
  // output to protect therefore pass 1 for Show and 0 for Send.
  void Run(Procedure p, std::string& name, int16_t pauseAfter, int16_t flag) {
    if (p == Procedure::Show) {
      ShowTextFile(t_.session, name, pauseAfter, flag);
    } else {
      SendScreenFile(t_.session, name, pauseAfter, flag);
    }
  }

  // What the caller gets from clearing both screens, from a session like this one.
  static std::string ClearBytes() {
    testsupport::TestSession other;
    PrepareCall(other);
    display::ClearScreen(other.session);
    return other.io.line.Sent();
  }

  // What the caller gets from the Enter prompt at the top of the screen.
  static std::string EnterPromptBytes() {
    testsupport::TestSession other;
    PrepareCall(other);
    // Enter has to be waiting before the call, or the prompt would find no answer in this session.
    other.io.line.Arrive("\r");
    PressEnterPrompt(other.session);
    return other.io.line.Sent();
  }

  // Looks at one row at a time, so a text that wraps onto the next row is not found.
  bool ScreenHolds(std::string_view text) {
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      if (t_.io.console.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Everything the caller sent that the door has not read.
  std::string Unread() {
    std::string left;
    // A 0 from CommReadChar is taken as nothing waiting, so a NUL among the typed keys would end
    // the result early.
    for (uint8_t b = t_.io.line.CommReadChar(); b != 0; b = t_.io.line.CommReadChar()) {
      left += static_cast<char>(b);
    }
    return left;
  }

  testsupport::TempDirectory dir_;
  std::filesystem::path previous_;
  testsupport::TestSession t_;
};

// ---------------------------------------------------------------------------------------
// ShowTextFile

TEST_F(ScreenFileTest, FiftyLinesArePagedTwentyOneAtATimeAndTheAnswerDecides) {
  struct Case {
    const char* callerKeys;  // one key for each page prompt reached
    int lastLineShown;
    size_t prompts;
  };
  const Case cases[] = {
      {"\r\r", 50, 2}, {"E", 21, 1}, {"e", 21, 1}, {"x\r", 50, 2}, {"\rE", 42, 2},
  };
  dir_.WriteFile("PAGES.TXT", NumberedLines(50, "Line "));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.callerKeys)));
    t_.io.line.ClearSent();
    t_.io.line.Arrive(c.callerKeys);
    std::string name = "PAGES.TXT";
    ShowTextFile(t_.session, name, 0, 1);

    const std::string& sent = Sent();
    const std::vector<size_t> prompts = FindAll(sent, "to Exit");
    ASSERT_EQ(prompts.size(), c.prompts);
    // Each line shown exactly once, in order, each page between its prompts.
    size_t previous = 0;
    for (int n = 1; n <= 50; ++n) {
      const std::vector<size_t> at = FindAll(sent, SentLine(n));
      if (n > c.lastLineShown) {
        EXPECT_TRUE(at.empty()) << "line " << n;
        continue;
      }
      ASSERT_EQ(at.size(), 1u) << "line " << n;
      EXPECT_GT(at[0], previous) << "line " << n;
      previous = at[0];
      const size_t page = static_cast<size_t>((n - 1) / 21);
      if (page > 0) {
        EXPECT_GT(at[0], prompts[page - 1]) << "line " << n;
      }
      if (page < prompts.size()) {
        EXPECT_LT(at[0], prompts[page]) << "line " << n;
      }
    }
    // A new page starts on a cleared screen; after "E" nothing more is shown or cleared.
    EXPECT_EQ(FindAll(sent, "\x1b[2J").size(), static_cast<size_t>(1 + (c.lastLineShown - 1) / 21));
    if (c.lastLineShown == 21) {
      EXPECT_EQ(sent.find("\x1b[2J", prompts.back()), std::string::npos);
      // The answer is kept as typed, so "e" has to be upper-cased before it is compared.
      EXPECT_EQ(getsys::UpperCase(record().inputText), "E");
    }
    // The sysop's screen holds the last page from its top.
    const int firstOfPage = (c.lastLineShown - 1) / 21 * 21 + 1;
    for (int n = firstOfPage; n <= c.lastLineShown; ++n) {
      const std::string row = t_.io.console.RowText(n - firstOfPage + 1);
      EXPECT_EQ(row.substr(0, 7), SentLine(n).substr(0, 7)) << "row " << n - firstOfPage + 1;
    }
    EXPECT_EQ(Unread(), "");
  }
}

TEST_F(ScreenFileTest, CursorMovementsDecideBetweenOneJoinedTextAndLineByLine) {
  struct Case {
    const char* what;
    std::string file;
    bool joined;
  };
  // In the joined cases a letter such as A, b, C or S stands right behind ESC [, in either case.
  // With a count between them, as in ESC [2A, the file still goes out line by line, and so does
  // one that only positions the cursor.
  const Case cases[] = {
      {"cursor up", "top\r\n\x1b[Amid\r\nend\r\n", true},
      {"cursor right, no line end at the end", "one\r\ntwo\x1b[Cthree", true},
      {"save cursor in lower case, anywhere", "a\r\nb\r\nc\x1b[s\r\nd\r\n", true},
      {"lower-case down", "x\x1b[by\r\n", true},
      {"scroll", "\x1b[Sart\r\n", true},
      {"every move carries a count", "one\x1b[2A\r\ntwo\x1b[10C\r\nthree\x1b[1B\x1b[3D\r\n", false},
      {"RIP script", "!|*|c0F|L00001010\r\n!|#|#|#\r\n", false},
      {"cursor position only", "\x1b[1;1Hhome\x1b[0m\r\n", false},
      {"plain text", "hello\r\nworld\r\n", false},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("ART.ANS", c.file);
    t_.io.line.ClearSent();
    // A stale row, so the expected row can only come out right if the count starts again at the
    // top.
    record().cursorRow = 7;
    std::string name = "ART.ANS";
    ShowTextFile(t_.session, name, 0, 1);

    const std::vector<std::string> lines = LinesOf(c.file);
    std::string body;
    for (const std::string& line : lines) {
      // Builds the expected body in both forms: joined lines run together with one NUL at the very
      // end, the others each get NUL, CR and LF.
      body += line;
      if (!c.joined) body += std::string(1, '\0') + "\r\n";
    }
    if (c.joined) body += std::string(1, '\0');
    EXPECT_EQ(Sent(), ClearBytes() + body);
    // The row counts lines, not cursor movements: three joined lines leave it at 3, because no
    // line end follows the last, while three separate lines leave it at 4. An empty file leaves it
    // at 1.
    EXPECT_EQ(record().cursorRow, static_cast<int16_t>(c.joined ? lines.size() : lines.size() + 1));
  }
}

TEST_F(ScreenFileTest, JoinedTextIsShownLocallyAsOneStream) {
  // AB ends with the cursor on column 3 of the top row, where the upward move has no room. Ten
  // columns to the right is column 13, so CD fills columns 13 and 14.
  dir_.WriteFile("ART.ANS", "AB\r\n\x1b[A\x1b[10CCD\r\n");
  std::string name = "ART.ANS";
  ShowTextFile(t_.session, name, 0, 1);
  // No line end between the lines: the move acts on the row the first line is on.
  EXPECT_EQ(t_.io.console.RowText(1).substr(0, 14), "AB          CD");
}

TEST_F(ScreenFileTest, WithoutClearingBothCursorsGoHomeAndTheScreenStays) {
  dir_.WriteFile("A.TXT", "one\r\n");
  // A marker away from the text written: it survives only if the screen is not cleared. The cursor
  // starts at row 12, so ending on row 2 shows that the one line was written from the top.
  t_.io.console.WriteCell(10, 5, 'M', 0x07);
  record().cursorRow = 12;
  record().cursorCol = 30;
  std::string name = "A.TXT";
  ShowTextFile(t_.session, name, 0, 0);
  EXPECT_EQ(Sent().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(Sent().find("\x1b[1;1f"), std::string::npos);
  EXPECT_EQ(t_.io.console.CellAt(10, 5).character, 'M');
  EXPECT_EQ(t_.io.console.RowText(1).substr(0, 3), "one");
  EXPECT_EQ(record().cursorRow, 2);
}

TEST_F(ScreenFileTest, AJoinedTextLongerThanTheLongestTextIsARunTimeError) {
  // Each line fits into a string by itself, but joined they make 3 + 20,000 + 13,000 = 33,003
  // characters, more than the 32,767 a string holds. The leading cursor movement is what makes
  // ShowTextFile join them.
  dir_.WriteFile("BIG.ANS", "\x1b[A" + std::string(20000, 'a') + "\r\n" + std::string(13000, 'b'));
  std::string name = "BIG.ANS";
  EXPECT_THROW(ShowTextFile(t_.session, name, 0, 1), platform::ProgramExit);
  EXPECT_EQ(record().errorCode, platform::kOutOfStringSpace);
  const auto log = dir_.ReadFile("LINTEL.ERR");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("ERROR #  14"), std::string::npos) << *log;
}

// ---------------------------------------------------------------------------------------
// SendScreenFile

std::string Bytes(size_t count) {
  std::string bytes;
  // As 37 is odd, every 256 bytes in a row contain each byte value once, so NUL, CR, LF and ESC
  // are all among those that must pass unchanged.
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>((i * 37 + 11) % 256);
  return bytes;
}

TEST_F(ScreenFileTest, EveryByteIsSentTheLastOneIncluded) {
  // The sizes lie on and around multiples of 256 and of 16,384, where a short last block could be
  // dropped or padded.
  for (size_t size :
       {0u, 1u, 255u, 256u, 257u, 300u, 512u, 1000u, 16383u, 16384u, 16385u, 1048576u + 3u}) {
    for (int16_t abortable : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, abortable " << abortable);
      const std::string bytes = Bytes(size);
      dir_.WriteFile("ART.BIN", bytes);
      t_.io.line.ClearSent();
      std::string name = "ART.BIN";
      SendScreenFile(t_.session, name, 0, abortable);
      EXPECT_EQ(Sent(), bytes);
    }
  }
}

TEST_F(ScreenFileTest, TheCallerStopsItBeforeTheNextPieceAndTheKeyIsConsumed) {
  struct Case {
    const char* arriving;
    size_t bytesSent;
    const char* unread;
  };
  // Three pieces: two whole ones and 7,232 bytes.
  constexpr size_t kPiece = kScreenPieceBytes;
  constexpr size_t kSize = 2 * kPiece + 7232;
  // One waiting key is read before each piece. With "aq" the a is ignored, one piece goes out, and
  // the q stops the second. Five z's meet only three looks, so two stay unread, and in the last
  // case the q comes too late to be seen.
  const Case cases[] = {
      {"q", 0, ""},
      {"Q", 0, ""},
      {"x", 0, ""},
      {"X", 0, ""},
      {" ", 0, ""},
      {"aq", kPiece, ""},
      {"abQZ", 2 * kPiece, "Z"},
      {"a b", kPiece, "b"},
      {"zzzzz", kSize, "zz"},
      {"\r\r\rq", kSize, "q"},
  };
  const std::string bytes = Bytes(kSize);
  dir_.WriteFile("ART.BIN", bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.arriving)));
    t_.io.line.ClearSent();
    t_.io.line.Arrive(c.arriving);
    std::string name = "ART.BIN";
    SendScreenFile(t_.session, name, 0, 1);
    EXPECT_EQ(Sent(), bytes.substr(0, c.bytesSent));
    EXPECT_EQ(Unread(), c.unread);
    // The text window must end at row 23 again after an early stop as well as after a whole file.
    EXPECT_EQ(t_.io.console.TextWindowBottom(), 23);
  }
}

TEST_F(ScreenFileTest, ALocalKeyStopsIt) {
  // Any local key stops the send, Enter and an extended key included, whereas the caller has to
  // type q, x or a blank. The look comes before the first piece, so nothing is sent.
  for (const std::string& key :
       {std::string("k"), std::string("\r"), testsupport::ScriptedKeyboard::Extended(0x3B)}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    dir_.WriteFile("ART.BIN", Bytes(600));
    t_.io.line.ClearSent();
    t_.io.keyboard.Press(key);
    std::string name = "ART.BIN";
    SendScreenFile(t_.session, name, 0, 1);
    EXPECT_EQ(Sent(), "");
    EXPECT_FALSE(t_.io.keyboard.HasPendingInput()) << "the key is consumed";
  }
}

TEST_F(ScreenFileTest, NotAbortableNeitherSideCanStopIt) {
  const std::string bytes = Bytes(1000);
  dir_.WriteFile("ART.BIN", bytes);
  t_.io.line.Arrive("qQxX ");
  t_.io.keyboard.Press("kkkk");
  std::string name = "ART.BIN";
  SendScreenFile(t_.session, name, 0, 0);
  EXPECT_EQ(Sent(), bytes);
  EXPECT_EQ(Unread(), "qQxX ") << "the caller's keys are not read";
}

TEST_F(ScreenFileTest, AnEmptyFileSendsNothingButTheEnterPromptStillFollows) {
  dir_.WriteFile("EMPTY.ANS", "");
  std::string name = "EMPTY.ANS";
  SendScreenFile(t_.session, name, 0, 1);
  EXPECT_EQ(Sent(), "");

  // An empty file has no piece and so no look for abort keys, which leaves this Enter for the
  // prompt.
  t_.io.line.Arrive("\r");
  SendScreenFile(t_.session, name, 1, 1);
  EXPECT_EQ(Sent(), EnterPromptBytes());
  EXPECT_EQ(Unread(), "");
}

TEST_F(ScreenFileTest, PauseAfterEndsWithTheEnterPrompt) {
  dir_.WriteFile("A.TXT", "one\r\n");
  t_.io.line.Arrive("\r");
  std::string name = "A.TXT";
  ShowTextFile(t_.session, name, 1, 1);
  const size_t line = Sent().find(std::string("one") + '\0' + "\r\n");
  const size_t prompt = Sent().find("to Continue");
  ASSERT_NE(line, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(line, prompt);
  // One line does not fill a page, so the only prompt is the one asked for by the pause argument.
  EXPECT_EQ(Sent().find("to Exit"), std::string::npos);
  EXPECT_EQ(Unread(), "");
}

TEST_F(ScreenFileTest, AMissingFileSaysSoForTwoSecondsAndNothingElse) {
  for (Procedure p : {Procedure::Show, Procedure::Send}) {
    SCOPED_TRACE(NameOf(p));
    t_.io.line.ClearSent();
    t_.io.line.Arrive("\r");  // an Enter prompt would take it
    // Set for each procedure, because the message of the round before has moved the cursor and the
    // row check below counts from row 1.
    record().cursorRow = 1;
    record().cursorCol = 1;
    const int64_t start = t_.io.clock.MonotonicMs();
    std::string name = "  NOSUCH.ANS ";
    Run(p, name, 1, 1);
    EXPECT_EQ(name, "NOSUCH.ANS");
    // The clock moves only as far as the end of the two-second wait, so nothing else may have
    // waited.
    EXPECT_EQ(t_.io.clock.MonotonicMs(), platform::TickDeadlineMs(start, 2));
    const std::string& sent = Sent();
    ASSERT_NE(sent.find("File not found!"), std::string::npos) << sent;
    EXPECT_NE(sent.find('\a', sent.find("File not found!")), std::string::npos) << "a bell";
    EXPECT_EQ(sent.find("Press"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
    // The Enter is still unread although a pause was asked for: a missing file skips the prompt as
    // well as the clear.
    EXPECT_EQ(Unread(), "\r");
    // Centred on the line below.
    EXPECT_EQ(t_.io.console.RowText(2).find("File not found!"), 31u);
  }
}

TEST_F(ScreenFileTest, BlanksAroundTheNameAreTrimmedInTheCallersVariable) {
  dir_.WriteFile("ART.ANS", "art\r\n");
  for (Procedure p : {Procedure::Show, Procedure::Send}) {
    SCOPED_TRACE(NameOf(p));
    t_.io.line.ClearSent();
    std::string name = "   ART.ANS    ";
    Run(p, name, 0, p == Procedure::Show ? 1 : 0);
    // The name is passed by reference and comes back trimmed, so a caller that uses the variable
    // again sees the short form.
    EXPECT_EQ(name, "ART.ANS");
    EXPECT_NE(Sent().find("art"), std::string::npos);
    EXPECT_EQ(Sent().find("File not found!"), std::string::npos);
  }
}

TEST_F(ScreenFileTest, TheLocalCopyUsesTheWholeScreenWhileSending) {
  dir_.WriteFile("LONG.ANS", NumberedLines(30, "L"));
  display::DrawStatusLine(t_.session);
  std::string name = "LONG.ANS";
  SendScreenFile(t_.session, name, 0, 0);
  // Rows 24 and 25 scroll with the text: the status rows are overwritten.
  EXPECT_EQ(t_.io.console.RowText(1).substr(0, 3), "L07");
  EXPECT_EQ(t_.io.console.RowText(24).substr(0, 3), "L30");
  EXPECT_EQ(t_.io.console.RowText(25), std::string(80, ' '));
  EXPECT_EQ(t_.io.console.TextWindowTop(), 1);
  EXPECT_EQ(t_.io.console.TextWindowBottom(), 23);
  EXPECT_EQ(Sent(), NumberedLines(30, "L"));
}

TEST_F(ScreenFileTest, WithTheDisplayOffOnlyTheCallerGetsTheFile) {
  dir_.WriteFile("A.TXT", "one\r\ntwo\r\n");
  for (Procedure p : {Procedure::Show, Procedure::Send}) {
    SCOPED_TRACE(NameOf(p));
    record().displayOn = 0;
    t_.io.line.ClearSent();
    // Gives the screen something to lose: ShowTextFile is told to clear here, and the comparison
    // would notice if that reached the local screen.
    t_.io.console.WriteCell(3, 3, 'M', 0x07);
    const platform::ScreenImage before = t_.io.console.ReadScreen();
    std::string name = "A.TXT";
    Run(p, name, 0, p == Procedure::Show ? 1 : 0);
    EXPECT_EQ(t_.io.console.ReadScreen(), before);
    EXPECT_NE(Sent().find("two"), std::string::npos);
  }
}

TEST_F(ScreenFileTest, ALocalSessionSendsNothingToTheLine) {
  dir_.WriteFile("A.TXT", "one\r\ntwo\r\n");
  dir_.WriteFile("ART.ANS", "xx\x1b[Ayy\r\n");
  record().localMode = 1;
  for (Procedure p : {Procedure::Show, Procedure::Send}) {
    for (const char* file : {"A.TXT", "ART.ANS"}) {
      SCOPED_TRACE(::testing::Message() << NameOf(p) << " " << file);
      // Empties the screen each round, so the text found below was written by this procedure and
      // not by the one before.
      t_.io.console.ClearAll();
      std::string name = file;
      Run(p, name, 0, p == Procedure::Show ? 1 : 0);
      EXPECT_EQ(Sent(), "");
      // Comparing with a std::string compares the characters of the name; two plain pointers would
      // be compared by address.
      EXPECT_TRUE(ScreenHolds(file == std::string("A.TXT") ? "two" : "yy"));
    }
  }
}

}  // namespace
}  // namespace lintel
