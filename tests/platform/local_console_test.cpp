/*
 * Drives LocalConsole, an 80 by 25 character screen with an optional terminal behind it, in two
 * ways. The headless tests write through the console device, Print, Teletype or WriteCell and read
 * cells, rows and the cursor back. The terminal tests give the console the slave side of a
 * pseudo-terminal, then check the bytes arriving at the master side and the terminal mode seen
 * through a second slave descriptor. Rows and columns count from 1, and an attribute holds the
 * foreground in its low four bits, the background in the next three and blink in the top one.
 */
#include "platform/console/local_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/console/cp437.h"
#include "platform/console/screen_renderer.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"

namespace platform {
namespace {

// Gives the bytes in which a glyph should reach the terminal, so that a test can search the output
// for them; U+2588 becomes E2 96 88.
std::string Utf8(char32_t character) {
  std::string out;
  AppendUtf8(out, character);
  return out;
}

// RowText returns all 80 columns, so an expected row has to be filled up with blanks before the
// two can be equal.
std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

// ---------------------------------------------------------------------------------------
// The virtual screen, headless.

TEST(LocalConsoleScreen, StartsBlankInWhiteOnBlackWithTheCursorHome) {
  LocalConsole console;
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{0x20, 0x07}));
  EXPECT_EQ(console.CellAt(25, 80), (ScreenCell{0x20, 0x07}));
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_FALSE(console.HasTerminal());
  // Without a terminal both descriptors are -1, which poll() skips, and ReadKey answers with an
  // empty string instead of waiting.
  EXPECT_EQ(console.TerminalDescriptor(), -1);
  EXPECT_EQ(console.keyboard().PollDescriptor(), -1);
  EXPECT_EQ(console.keyboard().ReadKey(), "");
}

// What the console driver's colour sequences leave in the cell, in PC attribute terms.
TEST(LocalConsoleScreen, ConsoleColourSequencesReadBackAsPcAttributes) {
  // Each sequence is sent in front of one character, whose cell must then hold the attribute.
  struct Case {
    const char* sgr;
    uint8_t attribute;
  };
  // The two colour orders swap red and blue: SGR counts red as 1 and blue as 4, the PC attribute
  // the other way round. So 1;33;44 gives 8 for bold plus 6 for yellow and background 1, which is
  // 0x1E. A bright background such as 104 falls back to the plain colour, because the top bit
  // means blink. Palette and RGB colours land on one of the sixteen PC colours.
  const std::vector<Case> cases = {
      {"\x1b[0m", 0x07},
      {"\x1b[0;30;47m", 0x70},  // black on white
      {"\x1b[0;31m", 0x04},
      {"\x1b[0;32m", 0x02},
      {"\x1b[0;33m", 0x06},
      {"\x1b[0;34m", 0x01},
      {"\x1b[0;35m", 0x05},
      {"\x1b[0;36m", 0x03},
      {"\x1b[0;37m", 0x07},
      {"\x1b[0;41m", 0x47},
      {"\x1b[0;42m", 0x27},
      {"\x1b[0;43m", 0x67},
      {"\x1b[0;44m", 0x17},
      {"\x1b[0;45m", 0x57},
      {"\x1b[0;46m", 0x37},
      {"\x1b[0;1;31m", 0x0C},
      {"\x1b[0;31;1m", 0x0C},
      {"\x1b[0;1;33;44m", 0x1E},
      {"\x1b[0;1m", 0x0F},
      {"\x1b[0;1;30m", 0x08},
      {"\x1b[0;94m", 0x09},
      {"\x1b[0;97;41m", 0x4F},
      {"\x1b[0;5;37;44m", 0x97},
      {"\x1b[0;5;1;32m", 0x8A},
      {"\x1b[0;104m", 0x17},
      {"\x1b[0;7m", 0x70},
      {"\x1b[0;7;34;47m", 0x17},
      {"\x1b[0;38;5;6m", 0x03},
      {"\x1b[0;38;5;12m", 0x09},
      {"\x1b[0;38;2;250;0;0m", 0x04},
      {"\x1b[0;38;2;255;255;255m", 0x0F},
      {"\x1b[0;48;5;196m", 0x47},
  };
  for (const Case& c : cases) {
    // A new console for each case puts the character at row 1, column 1 and keeps the pen of the
    // case before out of it.
    LocalConsole console;
    console.WriteConsole(std::string(c.sgr) + "A");
    // Adding 1 skips the ESC byte, so that a failure message prints the sequence instead of acting
    // on the tester's own terminal.
    EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'A', c.attribute})) << "SGR " << c.sgr + 1;
  }
}

// The console keeps two pens: SGR sequences set the one for WriteConsole, SetColour the one for
// Print. Mixing the calls shows that neither changes the other.
TEST(LocalConsoleScreen, PrintUsesBasicColourAndLeavesTheConsolePenAlone) {
  LocalConsole console;
  console.WriteConsole("\x1b[1;33;44m");
  console.SetColour(2, 0);
  console.Print("g");
  // 20 is 16 for blink plus colour 4, so with background 3 the cell gets 0x80 + 0x30 + 0x04 =
  // 0xB4.
  console.SetColour(20, 3);  // 16-31 blink
  console.Print("b");
  // Still 0x1E from the sequence at the start, although SetColour has been called twice since.
  console.WriteConsole("c");
  console.SetColour(31, 7);
  console.Print("w");
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'g', 0x02}));
  EXPECT_EQ(console.CellAt(1, 2), (ScreenCell{'b', 0xB4}));
  EXPECT_EQ(console.CellAt(1, 3), (ScreenCell{'c', 0x1E}));
  EXPECT_EQ(console.CellAt(1, 4), (ScreenCell{'w', 0xFF}));
}

TEST(LocalConsoleScreen, HighCodesThroughTheConsoleDeviceReadBackExactly) {
  LocalConsole console;
  std::string line;
  // 0x80 to 0xCF are exactly the 80 characters of one row, and the 48 codes from 0xD0 leave the
  // cursor at column 49. The range takes in 0x9B, which 8-bit terminals read as the start of a
  // control sequence; here it has to stay a character.
  for (int code = 0x80; code <= 0xCF; ++code) line += static_cast<char>(code);
  std::string second;
  for (int code = 0xD0; code <= 0xFF; ++code) second += static_cast<char>(code);
  console.WriteConsole(line);  // 80 characters: the next one goes to row 2
  console.WriteConsole(second);
  EXPECT_EQ(console.RowText(1), line);
  EXPECT_EQ(console.RowText(2), Padded(second));
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorColumn(), 49);
}

TEST(LocalConsoleScreen, EveryCodeWrittenAsACellReadsBackAsItself) {
  LocalConsole console;
  for (int code = 0; code < 256; ++code) {
    // Codes fill the screen from left to right, 80 to a row, so code 255 goes to row 4, column 16.
    // Codes such as 7, 10 and 27 must be stored and not acted on, which is also why the cursor is
    // still at home afterwards.
    console.WriteCell(1 + code / 80, 1 + code % 80, static_cast<uint8_t>(code), 0x1F);
  }
  for (int code = 0; code < 256; ++code) {
    const ScreenCell cell = console.CellAt(1 + code / 80, 1 + code % 80);
    // Code 0 is a blank glyph.
    EXPECT_EQ(cell.character, code == 0 ? 0x20 : code) << "code " << code;
    EXPECT_EQ(cell.attribute, 0x1F) << "code " << code;
  }
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(LocalConsoleScreen, WriteCellLeavesTheCursorAndScrollsNothing) {
  LocalConsole console;
  // A marker in the top row: if the write to the last cell scrolled the screen, it would be gone.
  console.WriteCell(1, 1, 'T', 0x07);
  console.SetCursor(3, 4);
  console.WriteCell(25, 80, 'X', 0x4F);  // the last cell of the screen
  console.WriteCell(24, 77, 24, 0x70);   // the arrow glyphs of the help line
  console.WriteCell(24, 78, 25, 0x70);
  console.WriteCell(24, 79, 26, 0x70);
  console.WriteCell(24, 80, 27, 0x70);
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.CursorColumn(), 4);
  EXPECT_EQ(console.CellAt(1, 1).character, 'T');
  EXPECT_EQ(console.CellAt(25, 80), (ScreenCell{'X', 0x4F}));
  // substr counts from 0, so 76 is column 77, the first of the four arrows.
  EXPECT_EQ(console.RowText(24).substr(76), "\x18\x19\x1a\x1b");
  // The next Print has to start where SetCursor put the cursor, untouched by the cell writes in
  // between.
  console.Print("p");
  EXPECT_EQ(console.CellAt(3, 4).character, 'p');
}

TEST(LocalConsoleScreen, PrintShowsControlCodesAsGlyphsButActsOnLineControls) {
  LocalConsole console;
  // This marker would vanish if Print acted on the clear screen sequence in its text.
  console.WriteCell(1, 1, '*', 0x07);
  console.SetCursor(2, 1);
  console.Print("\x01\x1b[2J\x7f\x18");
  EXPECT_EQ(console.RowText(2).substr(0, 8), "\x01\x1b[2J\x7f\x18 ");
  EXPECT_EQ(console.CellAt(1, 1).character, '*') << "ESC in Print must not clear the screen";

  console.SetCursor(3, 1);
  // After "abc" the backspace returns to column 3 and X replaces c; the carriage return lets Y
  // replace a. The line feed moves down without changing the column, so Z lands in column 2 of row
  // 4.
  console.Print("abc\bX\rY\nZ");
  EXPECT_EQ(console.RowText(3).substr(0, 3), "YbX");
  EXPECT_EQ(console.RowText(4).substr(0, 2), " Z");

  console.SetCursor(5, 3);
  console.SetColour(7, 1);
  // From column 3 the next tab stop is column 9. The cells passed over are written as blanks in
  // the current colour, not merely skipped.
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(5, 9), (ScreenCell{'T', 0x17}));
  EXPECT_EQ(console.CellAt(5, 4), (ScreenCell{' ', 0x17})) << "a TAB fills with blanks";
}

// A program may turn wrapping off through the console device; a TAB printed in the last
// column then never reaches a tab stop, and must still end. Near the end of a row with
// wrapping on, it goes on to the next row's first stop.
TEST(LocalConsoleScreen, ATabInTheLastColumnEndsWhetherOrNotTheRowWraps) {
  LocalConsole console;
  // Column 73 is the last stop of an 80 column row, so a tab from column 75 runs over the row end
  // to column 9 of the next row.
  console.SetCursor(2, 75);
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(3, 9).character, 'T');

  // With wrapping off the cursor sticks at column 80, so the tab has to end there and T is written
  // into that last cell.
  console.WriteConsole("\x1b[?7l");
  console.SetCursor(5, 75);
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(5, 80).character, 'T');
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST(LocalConsoleScreen, OutputAtColumn80WrapsWithTheNextCharacter) {
  // Print and the console device have to treat the right edge alike, so the same steps run over
  // both through these two function pointers.
  struct Case {
    const char* name;
    void (*write)(LocalConsole&, std::string_view);
    void (*lineEnd)(LocalConsole&);
  };
  const std::vector<Case> cases = {
      {"Print", [](LocalConsole& c, std::string_view text) { c.Print(text); },
       [](LocalConsole& c) { c.NewLine(); }},
      {"WriteConsole", [](LocalConsole& c, std::string_view text) { c.WriteConsole(text); },
       [](LocalConsole& c) { c.WriteConsole("\r\n"); }},
  };
  for (const Case& c : cases) {
    LocalConsole console;
    console.SetCursor(5, 75);
    // Six characters from column 75 fill the row exactly. The cursor stays at column 80 with the
    // wrap pending, and only the next character moves to row 6.
    c.write(console, "012345");
    EXPECT_EQ(console.CursorRow(), 5) << c.name;
    EXPECT_EQ(console.CursorColumn(), 80) << c.name;
    c.write(console, "6789");
    EXPECT_EQ(console.RowText(5).substr(74), "012345") << c.name;
    EXPECT_EQ(console.RowText(6).substr(0, 4), "6789") << c.name;
    // A full row and a line end leave no blank row between.
    console.SetCursor(8, 1);
    // The 80 characters leave the wrap pending on row 8. The line end has to use it up, or the
    // text would come out on row 10 instead of row 9.
    c.write(console, std::string(80, 'F'));
    c.lineEnd(console);
    c.write(console, "next");
    EXPECT_EQ(console.RowText(9).substr(0, 4), "next") << c.name;
  }
}

TEST(LocalConsoleScreen, CursorSaveAndRestoreOfTheConsoleDriver) {
  LocalConsole console;
  // Saves the position at row 5, column 7, writes elsewhere and restores it, so the exclamation
  // mark lands at the saved place and the cursor ends one column further.
  console.WriteConsole("\x1b[5;7H\x1b[s\x1b[20;1Hxyz\x1b[u!");
  EXPECT_EQ(console.CellAt(5, 7).character, '!');
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.CursorColumn(), 8);
}

TEST(LocalConsoleScreen, EscapeSequencesSplitAcrossWritesStillAct) {
  LocalConsole console;
  // The parser has to keep its state between calls. The cuts fall after the ESC, inside the number
  // 31 and after the opening bracket; a parser starting afresh on each call would print the rest
  // as text.
  console.WriteConsole("\x1b");
  console.WriteConsole("[1;3");
  console.WriteConsole("1mR\x1b[");
  console.WriteConsole("10;20H@");
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'R', 0x0C}));
  EXPECT_EQ(console.CellAt(10, 20).character, '@');
}

TEST(LocalConsoleScreen, ClearScreenSequenceBlanksAllRowsAndHomesTheCursor) {
  LocalConsole console;
  // The narrower window is set on purpose: the clear sequence of the console device has to reach
  // rows 24 and 25 as well.
  console.SetTextWindow(1, 23);
  for (int row = 1; row <= kScreenRows; ++row) console.WriteCell(row, 5, 'S', 0x07);
  console.SetCursor(10, 10);
  // Most terminals leave the cursor where it is on this sequence, while this console also homes
  // it.
  console.WriteConsole("\x1b[0;44m\x1b[2J");
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(console.RowText(row), Padded("")) << "row " << row;
  }
  EXPECT_EQ(console.CellAt(25, 1).attribute, 0x17) << "cleared in the current colour";
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST(LocalConsoleScreen, ShowAndHideTheCursor) {
  LocalConsole console;
  console.ShowCursor(false);
  EXPECT_FALSE(console.CursorVisible());
  // The sequence and ShowCursor change the same visibility state, so either one can undo the
  // other.
  console.WriteConsole("\x1b[?25h");
  EXPECT_TRUE(console.CursorVisible());
}

TEST(LocalConsoleScreen, ReadScreenHoldsCharacterLowAndAttributeHigh) {
  LocalConsole console;
  console.WriteCell(1, 1, 0xDB, 0x1E);
  console.WriteCell(25, 80, 'z', 0x8C);
  const ScreenImage image = console.ReadScreen();
  // Each word is the attribute times 256 plus the character. A cell's index is (row - 1) * 80 +
  // column - 1, so row 25, column 80 is word 1999, the last one.
  EXPECT_EQ(image[0], 0x1EDB);
  EXPECT_EQ(image[24 * 80 + 79], 0x8C7A);
  EXPECT_EQ(image[1], 0x0720);
}

TEST(LocalConsoleScreen, TeletypeKeepsTheCellsAttributeAndAdvances) {
  LocalConsole console;
  console.WriteCell(2, 80, ' ', 0x1F);
  console.WriteCell(3, 1, ' ', 0x4E);
  console.SetCursor(2, 80);
  // Teletype brings a character but no colour, so the cell's own attribute stays. It also wraps at
  // once at column 80, where Print and WriteConsole wait for the next character.
  console.Teletype('Z');
  EXPECT_EQ(console.CellAt(2, 80), (ScreenCell{'Z', 0x1F}));
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.CursorColumn(), 1);
  // Code 3 is stored as a glyph and advances to column 2, which gives the carriage return below
  // something to undo.
  console.Teletype(0x03);
  EXPECT_EQ(console.CellAt(3, 1), (ScreenCell{0x03, 0x4E}));
  console.Teletype('\r');
  EXPECT_EQ(console.CursorColumn(), 1);
}

// ---------------------------------------------------------------------------------------
// The text window.

class LocalConsoleWindow : public ::testing::Test {
 protected:
  // Row n reads "row n".
  void LabelRows() {
    // Each label is placed with SetCursor and not with line ends, so labelling does not scroll the
    // screen.
    for (int row = 1; row <= kScreenRows; ++row) {
      console.SetCursor(row, 1);
      console.Print("row " + std::to_string(row));
    }
  }
  // GoogleTest builds a new fixture for each test, so every test starts with a blank screen and
  // the default window and colours.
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
  // Each function is one way of leaving row 23 downwards; all of them must scroll the window in
  // the same way.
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
         // Replaces the position set by the loop, since the wrap needs the last column.
         c.SetCursor(23, 80);
         c.Teletype(' ');
       }},
  };
  for (const Case& c : cases) {
    // The cases share one console, so the screen is cleared and the window opened to all 25 rows
    // before the labels are written again.
    console.ClearAll();
    console.SetTextWindow(1, 25);
    LabelRows();
    console.SetTextWindow(1, 23);
    console.SetCursor(23, 1);
    c.scroll(console);
    // One scroll moves each label up by one, so row 1 reads "row 2" and row 22 reads "row 23".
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
  // The erase sequence blanks row 23 from column 1 on. The line feed then steps to row 24, where
  // NewLine or Print would have scrolled rows 1 to 23.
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
  // The text of row 5 is lost, rows 6 to 10 move up by one and row 10 becomes blank; the
  // neighbours on both sides must not change.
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
  // Yellow on blue is 0x1E, and the cells blanked below must take it over.
  console.SetColour(14, 1);
  console.SetCursor(20, 20);
  console.ClearWindow();
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(console.RowText(row), Padded("")) << "row " << row;
    EXPECT_EQ(console.CellAt(row, 80).attribute, 0x1E) << "row " << row;
  }
  EXPECT_EQ(console.RowText(24), Padded("row 24"));
  EXPECT_EQ(console.CellAt(24, 1).attribute, 0x07);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);

  console.SetTextWindow(5, 10);
  // Homing goes to the top row of the window, here 5, and not to the top of the screen.
  console.ClearOutput();
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST_F(LocalConsoleWindow, ClearAllBlanksEveryRow) {
  LabelRows();
  console.SetTextWindow(1, 23);
  console.SetColour(7, 4);
  // Unlike ClearWindow, this ignores the window and blanks rows 24 and 25 too, in 7 on 4, which is
  // 0x47.
  console.ClearAll();
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(console.RowText(row), Padded("")) << "row " << row;
  }
  EXPECT_EQ(console.CellAt(25, 80).attribute, 0x47);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(LocalConsoleWindow, ConsoleOutputCannotMoveTheWindow) {
  LabelRows();
  console.SetTextWindow(1, 23);
  // These are the sequences for setting scroll margins and for a full reset. The literal is split
  // because a hex escape takes every hex digit after it, so a joined c would become part of the
  // number.
  console.WriteConsole(
      "\x1b[1;25r\x1b"
      "c");
  // Scrolls at row 23 after both sequences: the status rows keep their labels only if the window
  // still ends there.
  console.SetCursor(23, 1);
  console.NewLine();
  EXPECT_EQ(console.RowText(24), Padded("row 24"));
  EXPECT_EQ(console.RowText(25), Padded("row 25"));
}

// ---------------------------------------------------------------------------------------
// Choosing the console.

TEST(LocalConsoleOpen, NoneIsHeadless) {
  MapEnvironment environment(std::map<std::string, std::string>{{"LINTEL_CONSOLE", "none"}});
  const SystemClock clock;
  // The second argument says whether the caller is on stdio. It is false here, so it is the
  // setting that keeps the console headless.
  auto console = LocalConsole::Open(environment, false, clock);
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->HasTerminal());
  EXPECT_EQ(console->TerminalDescriptor(), -1);
}

TEST(LocalConsoleOpen, ACallerOnStdioLeavesTheControllingTerminalAlone) {
  // With no setting at all, the stdio argument alone decides that no terminal is taken.
  MapEnvironment environment;
  const SystemClock clock;
  auto console = LocalConsole::Open(environment, true, clock);
  ASSERT_NE(console, nullptr);
  EXPECT_FALSE(console->HasTerminal());
}

TEST(LocalConsoleOpen, ADeviceThatCannotBeOpenedIsDeviceUnavailable) {
  MapEnvironment environment(
      std::map<std::string, std::string>{{"LINTEL_CONSOLE", "/nonexistent/tty99"}});
  const SystemClock clock;
  try {
    LocalConsole::Open(environment, false, clock);
    // Reached only when Open returns instead of throwing.
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, kDeviceUnavailable);
    EXPECT_EQ(error.location, 901);
  }
}

// ---------------------------------------------------------------------------------------
// On a terminal: a pseudo-terminal whose slave side is the sysop's terminal.

bool SameMode(const termios& a, const termios& b) {
  // Compares field by field, since a memcmp over the whole struct would also take in padding
  // bytes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The test plays the terminal at the master side while the console works on the slave. The fixture
// holds a slave descriptor of its own, so the mode can still be read, and the last output still
// arrives, after the console has closed its side.
class LocalConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<char, 128> name{};
    ASSERT_EQ(openpty(&master_, &observer_, name.data(), nullptr, nullptr), 0);
    slavePath_ = name.data();
    // Has to be read before a console exists, as it is the mode that every restore is compared
    // with.
    ASSERT_EQ(tcgetattr(observer_, &original_), 0);
  }
  void TearDown() override {
    // A test that hangs up the terminal closes the master itself and sets it to -1, so it is not
    // closed twice.
    if (master_ >= 0) close(master_);
    close(observer_);
  }

  platform::UniqueFd OpenSlave() const {
    // Opens a separate descriptor for the console. O_NOCTTY keeps the pseudo-terminal from
    // becoming the controlling terminal of the test process.
    return platform::UniqueFd(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }

  termios Mode() const {
    termios mode{};
    tcgetattr(observer_, &mode);
    return mode;
  }

  // Reads what the console painted until `wanted` shows up or five seconds pass.
  bool ReadUntil(std::string_view wanted) {
    // The search covers everything received since the last Drain, so text that came earlier
    // matches at once. A test that wants fresh output has to call Drain first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received_.find(wanted) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Waits only for the time that is left, so output arriving in many small pieces cannot
      // stretch the five seconds.
      ReadFor(static_cast<int>(left.count()));
    }
    return true;
  }

  // Reads whatever arrives within `timeoutMs`; true when something did.
  bool ReadFor(int timeoutMs) {
    pollfd readable{master_, POLLIN, 0};
    // A hang-up without data sets no POLLIN and counts as nothing received.
    if (poll(&readable, 1, timeoutMs) <= 0 || (readable.revents & POLLIN) == 0) return false;
    std::array<char, 4096> buffer;
    const ssize_t count = read(master_, buffer.data(), buffer.size());
    if (count <= 0) return false;
    received_.append(buffer.data(), static_cast<size_t>(count));
    return true;
  }

  void Drain() {
    // Output counts as finished once 100 ms pass without a byte; then everything collected is
    // dropped.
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
    // The inner block ends the console's life before the mode is compared again.
    LocalConsole console(OpenSlave(), clock_);
    EXPECT_TRUE(console.HasTerminal());
    EXPECT_GE(console.TerminalDescriptor(), 0);
    const termios raw = Mode();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_FALSE(SameMode(raw, original_));
    ASSERT_TRUE(ReadUntil("\x1b[?1049h")) << "the alternate screen";
  }
  EXPECT_TRUE(SameMode(Mode(), original_));
  EXPECT_TRUE(ReadUntil("\x1b[?1049l")) << "back to the normal screen";
}

TEST_F(LocalConsoleTerminal, PaintsGlyphsAndColoursAndNothingWhenNothingChanged) {
  LocalConsole console(OpenSlave(), clock_);
  // Showing the cursor marks the end of the first paint; draining before that would leave part of
  // it for the checks below.
  ASSERT_TRUE(ReadUntil("\x1b[?25h")) << "the first full paint";
  Drain();

  console.WriteConsole("\x1b[1;31m\xb0\xdb\x1b[0;44m\x01\x9b");
  console.Paint();
  // The two glyphs are searched for as one string, so no colour or cursor sequence may come
  // between neighbours of the same colour.
  EXPECT_TRUE(ReadUntil(Utf8(U'\u2591') + Utf8(U'\u2588')));
  EXPECT_NE(received_.find(AttributeSgr(0x0C)), std::string::npos) << "bright red";
  EXPECT_TRUE(ReadUntil(AttributeSgr(0x17) + Utf8(U'\u00a2'))) << "0x9B is the cent sign";
  Drain();

  console.Paint();
  EXPECT_FALSE(ReadFor(300)) << "a second paint without change must write nothing";

  console.WriteCell(24, 1, 0x18, 0x70);
  console.Paint();
  // A single changed cell is painted as a cursor move, a colour and the glyph, directly one after
  // the other.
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
    // The carriage return keeps the text on one row, so repeating it does not scroll the screen.
    console.WriteConsole("\rmarker");
    // ReadFor also serves as the pause of up to 10 ms that lets the interval run out between
    // writes.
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
  // Removes the first "hello_sysop", so that the match after resuming can only come from the
  // repaint.
  Drain();

  console.SuspendTerminal();
  EXPECT_TRUE(SameMode(Mode(), original_));
  EXPECT_TRUE(ReadUntil("\x1b[?25h\x1b[?1049l"));
  EXPECT_EQ(console.keyboard().PollDescriptor(), -1) << "the child program's keys";
  Drain();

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
  console.Bell();
  EXPECT_TRUE(ReadUntil("\a"));
  // Without this the first BEL would satisfy the second check as well.
  Drain();
  console.WriteConsole("\a");
  EXPECT_TRUE(ReadUntil("\a")) << "BEL written to the console device";
}

TEST_F(LocalConsoleTerminal, ATerminalThatGoesAwayLeavesAHeadlessConsole) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  // Closing the master hangs up the slave, as when a terminal window is closed.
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
  // Writing goes on in the virtual screen after the terminal is lost: the three lines are on rows
  // 1 to 3.
  EXPECT_EQ(console.RowText(3).substr(0, 10), "still here");
}

TEST_F(LocalConsoleTerminal, OpenTakesTheDeviceNamedBySetting) {
  MapEnvironment environment(std::map<std::string, std::string>{{"LINTEL_CONSOLE", slavePath_}});
  // The stdio argument is true, yet the console takes the terminal: a device named in the setting
  // has priority.
  auto console = LocalConsole::Open(environment, true, clock_);
  EXPECT_TRUE(console->HasTerminal());
  EXPECT_EQ(Mode().c_lflag & ICANON, 0u);
}

TEST_F(LocalConsoleTerminal, ACrashGivesTheTerminalBack) {
  // The crash happens in a child process, so the test program survives and can look at the
  // terminal afterwards.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A core size limit of zero keeps the intended abort from leaving a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    LocalConsole console(OpenSlave(), clock_);
    console.WriteConsole("\x1b[1;31mabout to crash");
    console.Paint();
    // abort() runs no destructors, so the terminal has to be given back on the way out through the
    // signal.
    std::abort();
  }
  ASSERT_TRUE(ReadUntil("about to crash"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT) << "the crash still ends the program";
  // Colours are reset and the cursor shown before the alternate screen is left.
  EXPECT_TRUE(ReadUntil("\x1b[0m\x1b[?25h\x1b[?1049l"));
  EXPECT_TRUE(SameMode(Mode(), original_));
}

TEST_F(LocalConsoleTerminal, ProgramOutputIsPaintedAtOnce) {
  LocalConsole console(OpenSlave(), clock_);
  ASSERT_TRUE(ReadUntil("\x1b[?25h"));
  Drain();
  // WriteConsole may hold its text back until a paint is due, while WriteOutput has to paint
  // before it returns.
  console.WriteOutput("Press any key to continue . . .\r\n");
  // No paint call and no time passing: output of a program that goes on running shows now.
  EXPECT_TRUE(ReadUntil("continue"));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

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
    // The clear has to follow the switch back, or it would blank the alternate screen instead of
    // the one the shell uses.
    EXPECT_TRUE(ReadUntil("\x1b[H\x1b[2J")) << "the normal screen cleared for the shell";
    console.ResumeTerminal();
    Drain();
    // The line end moves to row 2, so the picture covers two rows and the cursor is expected on
    // row 3 at the end.
    console.WriteConsole("\r\nReturning you to DOS");
    console.Paint();
    ASSERT_TRUE(ReadUntil("DOS")) << received_;
    // From here on only the destructor's output is collected.
    Drain();
  }
  ASSERT_TRUE(ReadUntil("\x1b[?1049l"));
  // Searching from this position shows that the picture was written after the alternate screen was
  // left.
  const size_t left = received_.find("\x1b[?1049l");
  EXPECT_TRUE(ReadUntil("Returning you to DOS")) << "the picture again, on the normal screen";
  EXPECT_NE(received_.find("door_picture", left), std::string::npos);
  EXPECT_TRUE(ReadUntil("\x1b[3;1H")) << "the cursor below it";
}

}  // namespace
}  // namespace platform
