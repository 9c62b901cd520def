/*
 * Checks the two status rows below the caller's 23-row window and the time figures worked out
 * while drawing them. SetUp fills a complete session record, and a test changes only the fields it
 * is about, then draws and reads back rows 24 and 25. DrawStatusLine both stores the minutes in
 * the record and paints them, so some tests read the record and others the console. ToggleHelpLine
 * swaps the same rows between status and help.
 */
#include "display/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_services.h"

namespace display {
namespace {

class StatusLineTest : public ::testing::Test {
 protected:
  // Times are minutes since midnight: logon 600 is 10:00, door start 605 is 10:05, and the clock
  // reads 10:11. That makes 11 minutes used, 6 of them in the door, and 60 - 6 = 54 left, the
  // figures in the expected rows.
  void SetUp() override {
    auto& r = record();
    r.nodeNumber = 7;
    r.connectSpeed = "14400";
    r.errorCorrected = 1;
    r.userName = "JOHN DOE";
    r.doorName = "TALVERN ";
    r.doorVersion = "1.0";
    r.logonTimeText = "10:00";
    r.logonMinute = 600;
    r.doorStartMinute = 605;
    r.minutesAtStart = 60;
    r.lastDateOn = "12-24-93";
    r.securityLevel = 110;
    r.timesOn = 5;
    r.totalUploads = 3;
    r.totalDownloads = 12;
    r.dropFileKind = getsys::kDoorSys;
    r.cursorRow = 5;
    r.cursorCol = 9;
    t_.io.clock.SetTimeOfDay(10, 11, 12);
  }
  getsys::SessionRecord& record() { return t_.session.record; }
  std::string Row(int row) { return t_.io.console.RowText(row); }
  // The text of columns first..last of a row.
  std::string Columns(int row, int first, int last) {
    return Row(row).substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
  }
  testsupport::TestSession t_;
};

TEST_F(StatusLineTest, DrawsBothRowsInTheirColumnsAndColours) {
  DrawStatusLine(t_.session);
  EXPECT_EQ(Row(24),
            "7 (14400E) JOHN DOE              TALVERN 1.0                           11 10:00 ");
  EXPECT_EQ(Row(25),
            "G (12-24-93)  Sec(0)=110  Times On= 5   Up:Dn=3:12         HOME=Help   54 10:11 ");
  EXPECT_EQ(t_.io.console.CellAt(24, 1).attribute, 0x4E);  // yellow on red
  EXPECT_EQ(t_.io.console.CellAt(24, 3).attribute, 0x70);  // black on white
  EXPECT_EQ(t_.io.console.CellAt(25, 80).attribute, 0x70);
  // The cursor is back where the writer left it, the window is rows 1-23 again.
  EXPECT_EQ(t_.io.console.CursorRow(), 5);
  EXPECT_EQ(t_.io.console.CursorColumn(), 9);
  EXPECT_TRUE(t_.io.console.CursorVisible());
  EXPECT_EQ(t_.io.console.TextWindowBottom(), 23);
  // Nothing goes to the caller.
  EXPECT_EQ(t_.io.line.Sent(), "");
}

TEST_F(StatusLineTest, TimeFiguresAcrossMidnightAndNeverBelowZero) {
  struct Case {
    int16_t doorStart, logon, atStart, adjust;
    int hour, minute;
    int16_t doorUsed, used, left;
  };
  // Minutes left are the minutes at start, less the adjustment, less the minutes in the door, and
  // not below 0. A negative adjustment therefore adds time: 30 + 10 - 25 = 15, and at 10:45 30 +
  // 10 - 45 stops at 0. Past midnight a day is added: 10 - 1430 + 1440 = 20. Time before the door
  // started counts as used but does not reduce what is left: the last case has 10 used and 30 - 5
  // - 0 = 25 left.
  const Case cases[] = {
      {1430, 1425, 60, 0, 0, 10, 20, 25, 40},  // started 23:50, now 00:10
      {600, 600, 30, -10, 10, 25, 25, 25, 15}, {600, 600, 30, -10, 10, 45, 45, 45, 0},
      {600, 600, 30, 0, 10, 29, 29, 29, 1},    {600, 590, 30, 5, 10, 0, 0, 10, 25},
  };
  for (const Case& c : cases) {
    auto& r = record();
    r.doorStartMinute = c.doorStart;
    r.logonMinute = c.logon;
    r.minutesAtStart = c.atStart;
    r.sysopTimeAdjust = c.adjust;
    t_.io.clock.SetTimeOfDay(c.hour, c.minute, 0);
    DrawStatusLine(t_.session);
    EXPECT_EQ(r.doorMinutesUsed, c.doorUsed) << c.hour << ":" << c.minute;
    EXPECT_EQ(r.minutesUsed, c.used) << c.hour << ":" << c.minute;
    EXPECT_EQ(r.minutesLeft, c.left) << c.hour << ":" << c.minute;
  }
  EXPECT_EQ(record().nowMinute, 600);
}

TEST_F(StatusLineTest, DisplayOffStillCountsButDrawsNothing) {
  record().displayOn = 0;
  // Set to 1 so that a draw that reset the flag would show; with the display off it has to stay as
  // it was.
  record().helpLineShown = 1;
  t_.io.clock.SetTimeOfDay(10, 35, 0);
  DrawStatusLine(t_.session);
  // 10:35 is minute 635, 30 after the door started, and 60 - 30 = 30.
  EXPECT_EQ(record().minutesLeft, 30);
  EXPECT_EQ(record().helpLineShown, 1);
  EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(StatusLineTest, NumbersInTheirFields) {
  struct Case {
    int16_t node;
    int16_t timesOn;
    int16_t atStart;
    std::string nodeText;     // columns 1-3
    std::string timesOnText;  // from column 36
  };
  // The node number is padded to two columns, so the bracket stays in column 3. Times on is padded
  // only for a single digit; from 1,000 up it has a comma and pushes "Up" to the right.
  const Case cases[] = {
      {7, 5, 60, "7 (", " 5   Up"},        {12, 12, 999, "12(", "12  Up"},
      {3, 123, 1005, "3 (", "123  Up"},    {3, 1234, 60, "3 (", "1,234  Up"},
      {3, 12345, 60, "3 (", "12,345  Up"},
  };
  for (const Case& c : cases) {
    record().nodeNumber = c.node;
    record().timesOn = c.timesOn;
    // The six minutes are taken off again while drawing, so the minutes left come out as atStart
    // itself.
    record().minutesAtStart = static_cast<int16_t>(c.atStart + 6);  // six minutes in the door
    DrawStatusLine(t_.session);
    EXPECT_EQ(Columns(24, 1, 3), c.nodeText);
    EXPECT_EQ(Columns(25, 36, 35 + static_cast<int>(c.timesOnText.size())), c.timesOnText);
    // Minutes left end in column 73: four digits from column 70 above 999, else three from 71.
    std::string left = std::to_string(c.atStart);
    // 60 is expected as two blanks and "60", and 1005 fills all four columns; unlike times on, it
    // has no comma.
    EXPECT_EQ(Columns(25, 70, 73), std::string(4 - left.size(), ' ') + left) << c.atStart;
  }
}

TEST_F(StatusLineTest, LongNamePushesTheDoorNameAndPcboardAddsTheFlag) {
  record().userName = std::string(30, 'N');
  record().dropFileKind = getsys::kPcboardSys;
  record().sysopFlag = "X";
  DrawStatusLine(t_.session);
  // "7 (14400E) " is 11 columns: the name ends in column 41, the door name starts in 44.
  EXPECT_EQ(Columns(24, 42, 54), "  TALVERN 1.0");
  // Column 74 is the blank between the minutes used and the logon time, so the flag shifts
  // nothing.
  EXPECT_EQ(Columns(24, 74, 74), "X");
  EXPECT_EQ(t_.io.console.CellAt(24, 74).attribute, 0xF0);  // blinking black on white
}

TEST_F(StatusLineTest, HelpDisplayWordingsMarkersAndToggling) {
  // The switches use -1 for on and 0 for off, shown as [Y] and [N]. The page bell differs from the
  // other two, so a marker wired to the wrong field is likely to show.
  record().printerOn = -1;
  record().pageBell = 0;
  record().callerAlarm = -1;
  ToggleHelpLine(t_.session);
  EXPECT_EQ(record().helpLineShown, 1);
  EXPECT_EQ(Row(24),
            "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = "
            "Subtract Level  ");
  EXPECT_EQ(Row(25),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat ");
  ToggleHelpLine(t_.session);
  EXPECT_EQ(record().helpLineShown, 0);
  // The second toggle has to redraw the status rows, not just clear the flag; "HOME=Help" appears
  // in them but not in the help text.
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");

  // This drop file kind has its own wording for row 24, with the ALT-N and ALT-X keys.
  record().dropFileKind = getsys::kUsersSys;
  ToggleHelpLine(t_.session);
  EXPECT_EQ(Row(24),
            "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
            "\x1b = Level- ");
  // The arrow glyphs are stored as their codes.
  EXPECT_EQ(t_.io.console.CellAt(24, 33).character, 24);

  record().helpLineShown = 5;  // neither shown nor hidden: nothing happens
  ToggleHelpLine(t_.session);
  EXPECT_EQ(record().helpLineShown, 5);
}

}  // namespace
}  // namespace display
