/*
 * Checks the small display helpers against a test session whose line, console, keyboard and clock
 * are all in memory. A test sets the session record, calls a helper, then compares the bytes sent
 * to the caller with the cells on the local console, since the two can differ. Waits move the test
 * clock, so times are compared exactly. The bytes sent pile up until Sent() takes them, so a test
 * drops those of its preparation first.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/attributes.h"
#include "display/big_text.h"
#include "display/clreol.h"
#include "display/dos_version.h"
#include "display/file_exists.h"
#include "display/local_backspace.h"
#include "display/scrsave.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "platform/clock.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace display {
namespace {

const std::string E = "\x1b";

class HelpersTest : public ::testing::Test {
 protected:
  getsys::SessionRecord& record() { return t_.session.record; }
  // Empties the line as it reads it, so each call returns just the bytes sent since the one
  // before. A bare Sent() throws away output that the next check must not see.
  std::string Sent() {
    std::string sent = t_.io.line.Sent();
    t_.io.line.ClearSent();
    return sent;
  }
  testsupport::TestSession t_;
};

TEST(Attributes, MakeAndSplit) {
  struct Case {
    int16_t colour, background, attribute;
  };
  // Colours from 16 up mean blinking: 31 is 16 + 15, so with background 4 it gives 0x80 + 0x40 +
  // 0x0F = 0xCF. Colour 16 on 7 is blinking black, 0x80 + 0x70 = 0xF0, and must split back to 16,
  // not 0.
  for (Case c : {Case{31, 4, 0xCF}, Case{14, 1, 0x1E}, Case{7, 0, 0x07}, Case{16, 7, 0xF0}}) {
    EXPECT_EQ(MakeAttribute(c.colour, c.background), c.attribute);
    int16_t colour = 0, background = 0;
    SplitAttribute(c.attribute, colour, background);
    EXPECT_EQ(colour, c.colour);
    EXPECT_EQ(background, c.background);
  }
}

TEST(DosVersion, IsFive) {
  // The minor version starts at 9 so that the expected 0 has to be written by the call.
  int16_t major = 0, minor = 9;
  GetDosVersion(major, minor);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 0);
}

TEST_F(HelpersTest, ClrEolOnBothScreens) {
  WriteText(t_.session, std::string(80, 'x'), {.row = 23, .column = 1});
  // The recorded cursor is put away from row 23, so that a cursor left at the cleared spot and one
  // put back can be told apart.
  record().cursorRow = 10;
  record().cursorCol = 5;
  Sent();
  ClrEol(t_.session, 23, 1, 0);
  EXPECT_EQ(Sent(), E + "[23;1f" + E + "[0;30;40m" + E + "[0m" + E + "[1;37;40m" + E + "[0K" + E +
                        "[23;1f" + E + "[0;30;40m" + E + "[0m");
  EXPECT_EQ(t_.io.console.RowText(23), std::string(80, ' '));
  EXPECT_EQ(record().cursorRow, 23);  // a remote call ends where it cleared
  EXPECT_EQ(record().cursorCol, 1);

  record().localMode = 1;
  record().cursorRow = 10;
  record().cursorCol = 5;
  ClrEol(t_.session, 23, 1, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(record().cursorRow, 10);  // a local call comes back
  EXPECT_EQ(record().cursorCol, 5);

  // Each pair is one step outside the 23 by 80 area: row 0, row 24, column 0, column 81.
  for (auto [row, column] :
       {std::pair{0, 1}, std::pair{24, 1}, std::pair{5, 0}, std::pair{5, 81}}) {
    ClrEol(t_.session, static_cast<int16_t>(row), static_cast<int16_t>(column), 0);
  }
  EXPECT_EQ(record().cursorRow, 10);
}

TEST_F(HelpersTest, OneColourScreenIsRepaintedAsTwentyThreeRuns) {
  platform::ScreenImage screen;
  // A cell holds its attribute in the high byte and its character in the low one. 0x1E is colour
  // 14 on background 1, which the caller gets as 1;33;44.
  screen.fill(static_cast<uint16_t>(0x1E00 | 'A'));  // yellow on blue
  Sent();
  RestoreScreen(t_.session, screen);
  std::string expected = E + "[1;37;40m" + E + "[2J";
  for (int row = 1; row <= 23; ++row) {
    expected +=
        E + "[" + std::to_string(row) + ";1f" + E + "[1;33;44m" + std::string(80, 'A') + E + "[0m";
    if (row < 23) expected += "\r\n";
  }
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(t_.io.console.RowText(12), std::string(80, 'A'));
  EXPECT_EQ(t_.io.console.CellAt(12, 40).attribute, 0x1E);
}

TEST_F(HelpersTest, SavedScreenRoundTripsWithBlinkAndChangingColours) {
  record().ansiDetected = -1;
  WriteText(t_.session, "AB", {.colour = 12, .row = 1, .column = 1});
  // Without a row and column the text goes on at the cursor, so the C lands in cell 2, right after
  // "AB".
  WriteText(t_.session, "C", {.colour = 2, .background = 1, .blink = 1});
  platform::ScreenImage saved;
  ScrSave(t_.session, saved, 0, 1);
  EXPECT_EQ(saved[0], 0x0C00 | 'A');
  // Blink 0x80, background 1 as 0x10 and colour 2 add up to 0x92.
  EXPECT_EQ(saved[2], 0x9200 | 'C');
  // With the console cleared, the second save can match the first only through what RestoreScreen
  // painted.
  t_.io.console.ClearAll();
  RestoreScreen(t_.session, saved);
  platform::ScreenImage again;
  ScrSave(t_.session, again, 0, 1);
  for (size_t cell = 0; cell < 23 * 80; ++cell) ASSERT_EQ(again[cell], saved[cell]) << cell;
}

TEST_F(HelpersTest, BlinkingNulCellIsRepaintedAsNul) {
  platform::ScreenImage screen;
  screen.fill(0x0720);
  screen[5] = 0x8700;  // character 0, blinking grey
  // With no ANSI the repaint starts with a form feed and plain characters, so the cell's place in
  // the output can be counted: one form feed, five blanks, then the NUL.
  record().ansiDetected = 0;
  Sent();
  RestoreScreen(t_.session, screen);
  std::string sent = Sent();
  // The NUL is built with a count because a "\0" literal would convert to an empty string.
  EXPECT_EQ(sent.substr(0, 1 + 5 + 1), "\x0c" + std::string(5, ' ') + std::string(1, '\0'));
}

TEST_F(HelpersTest, BigTextDrawsOnlySetPixels) {
  t_.io.console.ClearAll();
  // Six letters of 8 by 8 cells from row 8, column 20 fill at most rows 8 to 15 and columns 20 to
  // 67 (20 + 48 - 1).
  BigText(t_.session, "ERROR!", "#", 8, 20, 0xCF);
  int drawn = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      platform::ScreenCell cell = t_.io.console.CellAt(row, column);
      if (cell.character != '#') continue;
      ++drawn;
      EXPECT_GE(row, 8);
      EXPECT_LE(row, 15);
      EXPECT_GE(column, 20);
      EXPECT_LE(column, 67);
      EXPECT_EQ(cell.attribute, 0xCF);
    }
  }
  // More than 48 of the block's 384 cells must be set, so a nearly empty drawing fails even though
  // it stays inside the bounds.
  EXPECT_GT(drawn, 6 * 8);
  // The first column of the block is the "E" stroke.
  EXPECT_EQ(t_.io.console.CellAt(9, 20).character, '#');
  // An empty fill draws full blocks; an empty text draws nothing.
  BigText(t_.session, "I", "", 1, 1, 0x07);
  bool block = false;
  for (int column = 1; column <= 8; ++column)
    block |= t_.io.console.CellAt(2, column).character == 219;
  EXPECT_TRUE(block);
  BigText(t_.session, "", "#", 1, 60, 0x07);
  EXPECT_EQ(t_.io.console.CellAt(1, 60).character, ' ');
}

TEST_F(HelpersTest, LocalBackspaceMovesBackAcrossRows) {
  struct Case {
    int row, column, expectedRow, expectedColumn;
  };
  // A step within a row, a step from column 1 to column 80 of the row above, and the top left
  // corner, where the cursor has nowhere to go and stays.
  for (Case c : {Case{5, 10, 5, 9}, Case{5, 1, 4, 80}, Case{1, 1, 1, 1}}) {
    // An x on the target cell shows that the helper also erases there, not just moves.
    t_.io.console.WriteCell(c.expectedRow, c.expectedColumn, 'x', 0x07);
    t_.io.console.SetCursor(c.row, c.column);
    int16_t row = 0, column = 0;
    LocalBackspace(t_.session, row, column);
    EXPECT_EQ(row, c.expectedRow);
    EXPECT_EQ(column, c.expectedColumn);
    EXPECT_EQ(t_.io.console.CellAt(c.expectedRow, c.expectedColumn).character, ' ');
  }
}

TEST_F(HelpersTest, WaitSecondsCountsTicksAndAKeyEndsTheKeyedWait) {
  const int64_t start = t_.io.clock.MonotonicMs();
  WaitSeconds(t_.session, 0);
  EXPECT_EQ(t_.io.clock.MonotonicMs(), start);
  WaitSeconds(t_.session, 2);
  // The end is worked out with TickDeadlineMs, not as start + 2000, because the wait is counted in
  // clock ticks.
  EXPECT_EQ(t_.io.clock.MonotonicMs(), platform::TickDeadlineMs(start, 2));

  // A caller typing during a plain wait does not end it.
  const int64_t second = t_.io.clock.MonotonicMs();
  t_.io.line.Arrive("x", second + 300);
  WaitSeconds(t_.session, 1);
  EXPECT_EQ(t_.io.clock.MonotonicMs(), platform::TickDeadlineMs(second, 1));

  const int64_t third = t_.io.clock.MonotonicMs();
  t_.io.keyboard.Press("k", third + 500);
  WaitSecondsOrKey(t_.session, 4);
  EXPECT_EQ(t_.io.clock.MonotonicMs(), third + 500);
  EXPECT_FALSE(t_.io.keyboard.HasPendingInput());  // the key was taken
}

TEST_F(HelpersTest, CarrierLossDuringAWaitRunsTheHandlerOnce) {
  int handled = 0;
  int64_t handledAt = 0;
  // The handler only takes notes and returns, so the wait and the WriteText after it run on and
  // would show a second call.
  t_.session.carrierLossHandler = [&] {
    ++handled;
    handledAt = t_.io.clock.MonotonicMs();
  };
  t_.io.line.EnableCarrierNotification(true);
  const int64_t start = t_.io.clock.MonotonicMs();
  t_.io.line.HangUpAt(start + 200);
  WaitSeconds(t_.session, 3);
  WriteText(t_.session, "after", {});
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(handledAt, start + 200);  // at the hang-up, not at the end of the wait
}

TEST_F(HelpersTest, FileExistsNeverFails) {
  testsupport::TempDirectory dir;
  dir.WriteFile("THERE.TXT", "x");
  const std::string there = dir.Path() + "/there.txt";
  EXPECT_EQ(FileExists(t_.session, there), -1);
  // The explicit length of 8 keeps the NUL in the string; the name must end there and still find
  // the file. The lower-case name also has to match THERE.TXT.
  EXPECT_EQ(FileExists(t_.session, there + std::string("\0garbage", 8)), -1);
  EXPECT_EQ(FileExists(t_.session, ""), 0);
  EXPECT_EQ(FileExists(t_.session, dir.Path() + "/missing.txt"), 0);
  EXPECT_EQ(FileExists(t_.session, "Q:\\NODRIVE.TXT"), 0);
  // Only the first 79 characters count.
  std::string longName = dir.Path() + "/" + std::string(200, 'L');
  // Leaves room in the 79 characters for the slash and at least nine L's: 79 - 69 - 1 = 9.
  ASSERT_LT(dir.Path().size(), 70u);
  std::string cut = longName.substr(0, 79);
  // Only the shortened name exists on disk, so the long name can be found only if it is cut at 79.
  dir.WriteFile(cut.substr(dir.Path().size() + 1), "x");
  EXPECT_EQ(FileExists(t_.session, longName), -1);
}

}  // namespace
}  // namespace display
