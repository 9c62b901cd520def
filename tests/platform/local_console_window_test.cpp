// The text window: rows 1 to 23 scroll, the status rows below stay.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/local_console.h"
#include "tests/platform/local_console_fixture.h"

namespace platform {
namespace {

class LocalConsoleWindow : public ::testing::Test {
 protected:
  // Row n reads "row n".
  void LabelRows() {
    // The explicit position for each row means that no label depends on wrapping or scrolling.
    for (int row = 1; row <= kScreenRows; ++row) {
      console.SetCursor(row, 1);
      console.Print("row " + std::to_string(row));
    }
  }
  // Built anew for each test, so no window, colour or text carries over.
  LocalConsole console;
};

TEST_F(LocalConsoleWindow, SettingTheWindowKeepsTheCursor) {
  console.SetCursor(12, 34);
  console.SetTextWindow(1, 23);
  EXPECT_EQ(console.CursorRow(), 12);
  EXPECT_EQ(console.CursorColumn(), 34);
  EXPECT_EQ(console.TextWindowTop(), 1);
  EXPECT_EQ(console.TextWindowBottom(), 23);
}

TEST_F(LocalConsoleWindow, ScrollingInRows1To23LeavesTheStatusRows) {
  // Pairs a name for the failure message with one way of moving down from row 23.
  struct Case {
    const char* name;
    void (*scroll)(LocalConsole&);
  };
  const std::vector<Case> cases = {
      {"NewLine", [](LocalConsole& c) { c.NewLine(); }},
      {"Print LF", [](LocalConsole& c) { c.Print("\n"); }},
      {"Teletype LF", [](LocalConsole& c) { c.Teletype('\n'); }},
      // Row 23 ends in a blank, so writing one there changes nothing but the wrap.
      {"Teletype at column 80",
       [](LocalConsole& c) {
         // Teletype wraps as soon as column 80 is written, so a single blank is enough to scroll.
         c.SetCursor(23, 80);
         c.Teletype(' ');
       }},
  };
  for (const Case& c : cases) {
    // A former case has shifted the rows, so the screen is cleared and labelled again with the
    // window open to row 25.
    console.ClearAll();
    console.SetTextWindow(1, 25);
    LabelRows();
    console.SetTextWindow(1, 23);
    console.SetCursor(23, 1);
    c.scroll(console);
    // After one scroll row n holds the label of row n + 1; row 22 reads "row 23".
    for (int row = 1; row <= 22; ++row) {
      EXPECT_EQ(console.RowText(row), Padded("row " + std::to_string(row + 1)))
          << c.name << " row " << row;
    }
    EXPECT_EQ(console.RowText(24), Padded("row 24")) << c.name;
    EXPECT_EQ(console.RowText(25), Padded("row 25")) << c.name;
    EXPECT_EQ(console.CursorRow(), 23) << c.name;
    EXPECT_EQ(console.CursorColumn(), 1) << c.name;
  }
}

TEST_F(LocalConsoleWindow, TheConsoleDeviceGoesBelowTheWindowInsteadOfScrolling) {
  console.SetTextWindow(1, 25);
  LabelRows();
  console.SetTextWindow(1, 23);
  console.SetCursor(23, 1);
  // Erases the label on row 23, then moves to row 24 without scrolling, because the console device
  // does not stop at the window's lower edge.
  console.WriteConsole("\x1b[0K\r\n");
  EXPECT_EQ(console.RowText(1), Padded("row 1"));
  EXPECT_EQ(console.RowText(23), Padded(""));
  EXPECT_EQ(console.CursorRow(), 24);
  // Above the last row of the window a line feed moves down as usual.
  console.SetCursor(10, 5);
  console.WriteConsole("\n");
  EXPECT_EQ(console.CursorRow(), 11);
  EXPECT_EQ(console.CursorColumn(), 5);
}

TEST_F(LocalConsoleWindow, ANarrowWindowScrollsOnlyItsRows) {
  LabelRows();
  // The window is now rows 5 to 10. A scroll drops "row 5", moves five labels up and blanks row
  // 10, while rows 4 and 11 stay.
  console.SetTextWindow(5, 10);
  console.SetCursor(10, 1);
  console.NewLine();
  EXPECT_EQ(console.RowText(4), Padded("row 4"));
  EXPECT_EQ(console.RowText(5), Padded("row 6"));
  EXPECT_EQ(console.RowText(9), Padded("row 10"));
  EXPECT_EQ(console.RowText(10), Padded(""));
  EXPECT_EQ(console.RowText(11), Padded("row 11"));
}

TEST_F(LocalConsoleWindow, ClearWindowBlanksOnlyTheWindowInTheCurrentColour) {
  LabelRows();
  console.SetTextWindow(1, 23);
  console.SetColour(14, 1);
  // Puts the cursor away from home, so that the homing by ClearWindow can be seen.
  console.SetCursor(20, 20);
  console.ClearWindow();
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(console.RowText(row), Padded("")) << "row " << row;
    EXPECT_EQ(console.CellAt(row, 80).attribute, 0x1E) << "row " << row;
  }
  EXPECT_EQ(console.RowText(24), Padded("row 24"));
  // Row 24 still has the default colour it was labelled in, not the 0x1E of the cleared rows.
  EXPECT_EQ(console.CellAt(24, 1).attribute, 0x07);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);

  console.SetTextWindow(5, 10);
  // The cursor goes to the first row of the window, not of the screen.
  console.ClearOutput();
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST_F(LocalConsoleWindow, ClearAllBlanksEveryRow) {
  LabelRows();
  console.SetTextWindow(1, 23);
  console.SetColour(7, 4);
  console.ClearAll();
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(console.RowText(row), Padded("")) << "row " << row;
  }
  // Row 25 lies below the window but is cleared as well, in 7 on 4.
  EXPECT_EQ(console.CellAt(25, 80).attribute, 0x47);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(LocalConsoleWindow, ConsoleOutputCannotMoveTheWindow) {
  LabelRows();
  console.SetTextWindow(1, 23);
  // Tries to widen the scroll margins and then to reset the console. The literal is in two parts
  // because c is a hex digit and would extend the escape before it.
  console.WriteConsole(
      "\x1b[1;25r\x1b"
      "c");
  // A scroll from row 23 would shift the status rows if either sequence had moved the window.
  console.SetCursor(23, 1);
  console.NewLine();
  EXPECT_EQ(console.RowText(24), Padded("row 24"));
  EXPECT_EQ(console.RowText(25), Padded("row 25"));
}

}  // namespace
}  // namespace platform
