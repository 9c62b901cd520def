// The virtual screen, headless: what is written reads back as PC cells.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/local_console.h"
#include "tests/platform/local_console_fixture.h"

namespace platform {
namespace {

// Rows run from 1 to 25 and columns from 1 to 80. A default-constructed console has no terminal,
// so its keyboard offers no descriptor to poll and ReadKey comes back empty.
TEST(LocalConsoleScreen, StartsBlankInWhiteOnBlackWithTheCursorHome) {
  LocalConsole console;
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{0x20, 0x07}));
  EXPECT_EQ(console.CellAt(25, 80), (ScreenCell{0x20, 0x07}));
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_FALSE(console.HasTerminal());
  EXPECT_EQ(console.TerminalDescriptor(), -1);
  EXPECT_EQ(console.keyboard().PollDescriptor(), -1);
  EXPECT_EQ(console.keyboard().ReadKey(), "");
}

// What the console driver's colour sequences leave in the cell, in PC attribute terms.
TEST(LocalConsoleScreen, ConsoleColourSequencesReadBackAsPcAttributes) {
  // In `attribute` bits 0-2 are the foreground, bit 3 makes it bright, bits 4-6 are the background
  // and bit 7 blinks.
  struct Case {
    const char* sgr;
    uint8_t attribute;
  };
  // SGR and the PC number red and blue the other way round. For "0;1;33;44", yellow 3 becomes 6,
  // bold adds 8, and background 4 becomes 1, which gives 0x1E. A bright background such as 104
  // falls back to the plain colour, 0x17, since bit 7 already stands for blinking. Palette and RGB
  // colours map to one of the sixteen: 250;0;0 reads back as 0x04.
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
    // A fresh console for each case keeps one case's pen out of the next. The message skips the
    // first character of `sgr`, so no raw ESC reaches the test output.
    LocalConsole console;
    console.WriteConsole(std::string(c.sgr) + "A");
    EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'A', c.attribute})) << "SGR " << c.sgr + 1;
  }
}

TEST(LocalConsoleScreen, PrintUsesBasicColourAndLeavesTheConsolePenAlone) {
  LocalConsole console;
  console.WriteConsole("\x1b[1;33;44m");
  console.SetColour(2, 0);
  console.Print("g");
  // 20 is 16 + 4: blinking red. With background 3 the attribute is 0x80 + 0x30 + 0x04 = 0xB4.
  console.SetColour(20, 3);  // 16-31 blink
  console.Print("b");
  console.WriteConsole("c");
  console.SetColour(31, 7);
  console.Print("w");
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'g', 0x02}));
  EXPECT_EQ(console.CellAt(1, 2), (ScreenCell{'b', 0xB4}));
  // Still bright yellow on blue from the first WriteConsole: neither SetColour nor Print touched
  // that pen.
  EXPECT_EQ(console.CellAt(1, 3), (ScreenCell{'c', 0x1E}));
  EXPECT_EQ(console.CellAt(1, 4), (ScreenCell{'w', 0xFF}));
}

TEST(LocalConsoleScreen, HighCodesThroughTheConsoleDeviceReadBackExactly) {
  LocalConsole console;
  std::string line;
  for (int code = 0x80; code <= 0xCF; ++code) line += static_cast<char>(code);
  std::string second;
  for (int code = 0xD0; code <= 0xFF; ++code) second += static_cast<char>(code);
  console.WriteConsole(line);  // 80 characters: the next one goes to row 2
  console.WriteConsole(second);
  EXPECT_EQ(console.RowText(1), line);
  EXPECT_EQ(console.RowText(2), Padded(second));
  EXPECT_EQ(console.CursorRow(), 2);
  // 0xD0 to 0xFF are 48 characters, so the cursor waits in column 49.
  EXPECT_EQ(console.CursorColumn(), 49);
}

TEST(LocalConsoleScreen, EveryCodeWrittenAsACellReadsBackAsItself) {
  LocalConsole console;
  for (int code = 0; code < 256; ++code) {
    // Code 200 lands in row 3, column 41; the 256 codes take three full rows and 16 cells of the
    // fourth.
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
  // A marker in the top row: if writing the last cell scrolled the screen, the T would be gone
  // from here.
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
  // substr counts from 0, so 76 is column 77, where the first arrow was written.
  EXPECT_EQ(console.RowText(24).substr(76), "\x18\x19\x1a\x1b");
  console.Print("p");
  EXPECT_EQ(console.CellAt(3, 4).character, 'p');
}

TEST(LocalConsoleScreen, PrintShowsControlCodesAsGlyphsButActsOnLineControls) {
  LocalConsole console;
  // The star would vanish if Print let the terminal emulation act on the ESC[2J that follows.
  console.WriteCell(1, 1, '*', 0x07);
  console.SetCursor(2, 1);
  console.Print("\x01\x1b[2J\x7f\x18");
  EXPECT_EQ(console.RowText(2).substr(0, 8), "\x01\x1b[2J\x7f\x18 ");
  EXPECT_EQ(console.CellAt(1, 1).character, '*') << "ESC in Print must not clear the screen";

  console.SetCursor(3, 1);
  // The backspace steps back onto the c, which X overwrites; the carriage return lets Y replace
  // the a, leaving "YbX". The line feed keeps column 2, so Z appears below the b.
  console.Print("abc\bX\rY\nZ");
  EXPECT_EQ(console.RowText(3).substr(0, 3), "YbX");
  EXPECT_EQ(console.RowText(4).substr(0, 2), " Z");

  console.SetCursor(5, 3);
  console.SetColour(7, 1);
  // Tab stops are 8 columns apart, at 1, 9, 17 and so on. From column 3 the TAB fills 3 to 8 in
  // the current colour and T lands in 9.
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(5, 9), (ScreenCell{'T', 0x17}));
  EXPECT_EQ(console.CellAt(5, 4), (ScreenCell{' ', 0x17})) << "a TAB fills with blanks";
}

// A program may turn wrapping off through the console device; a TAB printed in the last
// column then never reaches a tab stop, and must still end. Near the end of a row with
// wrapping on, it goes on to the next row's first stop.
TEST(LocalConsoleScreen, ATabInTheLastColumnEndsWhetherOrNotTheRowWraps) {
  LocalConsole console;
  // After column 73 the next stop would be 81, off the row, so the TAB wraps and ends at column 9
  // of row 3.
  console.SetCursor(2, 75);
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(3, 9).character, 'T');

  // Switches wrapping off; from here the cursor stays in column 80 and T is written there.
  console.WriteConsole("\x1b[?7l");
  console.SetCursor(5, 75);
  console.Print("\tT");
  EXPECT_EQ(console.CellAt(5, 80).character, 'T');
  EXPECT_EQ(console.CursorRow(), 5);
}

TEST(LocalConsoleScreen, OutputAtColumn80WrapsWithTheNextCharacter) {
  // Captureless lambdas convert to these plain function pointers, which lets both output paths go
  // through the same checks.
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
    // Six characters fill columns 75 to 80. The cursor still reports column 80 because the wrap
    // waits for the next character; only the 6 written below moves on to row 6.
    c.write(console, "012345");
    EXPECT_EQ(console.CursorRow(), 5) << c.name;
    EXPECT_EQ(console.CursorColumn(), 80) << c.name;
    c.write(console, "6789");
    EXPECT_EQ(console.RowText(5).substr(74), "012345") << c.name;
    EXPECT_EQ(console.RowText(6).substr(0, 4), "6789") << c.name;
    // A full row and a line end leave no blank row between.
    console.SetCursor(8, 1);
    // The 80 characters leave the wrap pending in row 8, so the line end moves down once, to row
    // 9. An immediate wrap would have put "next" in row 10.
    c.write(console, std::string(80, 'F'));
    c.lineEnd(console);
    c.write(console, "next");
    EXPECT_EQ(console.RowText(9).substr(0, 4), "next") << c.name;
  }
}

TEST(LocalConsoleScreen, CursorSaveAndRestoreOfTheConsoleDriver) {
  LocalConsole console;
  // Saves 5;7, writes in row 20 and restores, so the exclamation mark lands in row 5, column 7 and
  // the cursor ends one column further.
  console.WriteConsole("\x1b[5;7H\x1b[s\x1b[20;1Hxyz\x1b[u!");
  EXPECT_EQ(console.CellAt(5, 7).character, '!');
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.CursorColumn(), 8);
}

TEST(LocalConsoleScreen, EscapeSequencesSplitAcrossWritesStillAct) {
  LocalConsole console;
  // The cuts fall right after ESC, inside the number 31 and after the bracket, so the parser must
  // keep its state and the digits read so far between calls. Bold and 31 together give 0x0C.
  console.WriteConsole("\x1b");
  console.WriteConsole("[1;3");
  console.WriteConsole("1mR\x1b[");
  console.WriteConsole("10;20H@");
  EXPECT_EQ(console.CellAt(1, 1), (ScreenCell{'R', 0x0C}));
  EXPECT_EQ(console.CellAt(10, 20).character, '@');
}

TEST(LocalConsoleScreen, ClearScreenSequenceBlanksAllRowsAndHomesTheCursor) {
  LocalConsole console;
  // The text window ends at row 23, but the clear sequence must reach rows 24 and 25 too.
  console.SetTextWindow(1, 23);
  for (int row = 1; row <= kScreenRows; ++row) console.WriteCell(row, 5, 'S', 0x07);
  console.SetCursor(10, 10);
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
  // ShowCursor and the escape sequence work on the same visibility state: one hides the cursor,
  // the other shows it.
  console.ShowCursor(false);
  EXPECT_FALSE(console.CursorVisible());
  console.WriteConsole("\x1b[?25h");
  EXPECT_TRUE(console.CursorVisible());
}

TEST(LocalConsoleScreen, ReadScreenHoldsCharacterLowAndAttributeHigh) {
  LocalConsole console;
  console.WriteCell(1, 1, 0xDB, 0x1E);
  console.WriteCell(25, 80, 'z', 0x8C);
  const ScreenImage image = console.ReadScreen();
  // The image is row by row from index 0, so the cell at row r, column c is at (r - 1) * 80 + c -
  // 1. Character 0xDB with attribute 0x1E reads as 0x1EDB.
  EXPECT_EQ(image[0], 0x1EDB);
  EXPECT_EQ(image[24 * 80 + 79], 0x8C7A);
  EXPECT_EQ(image[1], 0x0720);
}

TEST(LocalConsoleScreen, TeletypeKeepsTheCellsAttributeAndAdvances) {
  LocalConsole console;
  console.WriteCell(2, 80, ' ', 0x1F);
  console.WriteCell(3, 1, ' ', 0x4E);
  console.SetCursor(2, 80);
  // Unlike Print, Teletype moves on from column 80 at once: the cursor is in row 3, column 1
  // before another character comes.
  console.Teletype('Z');
  EXPECT_EQ(console.CellAt(2, 80), (ScreenCell{'Z', 0x1F}));
  EXPECT_EQ(console.CursorRow(), 3);
  EXPECT_EQ(console.CursorColumn(), 1);
  // Code 3 is drawn as a glyph in the cell's own 0x4E, while the carriage return below acts on the
  // cursor.
  console.Teletype(0x03);
  EXPECT_EQ(console.CellAt(3, 1), (ScreenCell{0x03, 0x4E}));
  console.Teletype('\r');
  EXPECT_EQ(console.CursorColumn(), 1);
}

}  // namespace
}  // namespace platform
