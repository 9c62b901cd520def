/*
 * Checks the screen renderer both by its exact escape sequences and by their effect on a terminal.
 * Render returns the bytes that turn the last frame into the new one; ShownTerminal plays them
 * into libvterm, and ExpectShows compares the resulting cells and cursor with the frame. Because
 * the bytes build on what went before, one terminal must get a renderer's output complete and in
 * order.
 */
#include "platform/console/screen_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <random>
#include <string>

#include "platform/console/cp437.h"

namespace platform {
namespace {

// A UTF-8 terminal of the PC screen's size that shows what the renderer wrote.
class ShownTerminal {
 public:
  // UTF-8 is switched on before any input, as the renderer writes glyphs in it. The callbacks are
  // set before the hard reset, so what the reset reports reaches them. They keep the this pointer,
  // so the object must not be moved.
  ShownTerminal() : vterm_(vterm_new(kScreenRows, kScreenColumns)) {
    vterm_set_utf8(vterm_.get(), 1);
    screen_ = vterm_obtain_screen(vterm_.get());
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
  }

  void Show(const std::string& bytes) {
    vterm_input_write(vterm_.get(), bytes.data(), bytes.size());
  }

  // The cell as a frame would hold it: the glyph mapped back, ANSI colours in PC order.
  ScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    // ANSI colour index 0-15 to PC colour number.
    static constexpr int kPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // ANSI and PC numbers swap the red and blue bits, hence 1 becomes 4 and 9 becomes 12. A colour
    // that is not indexed gives -1, which the masks below turn into 15 or 7.
    const int foreground = VTERM_COLOR_IS_INDEXED(&cell.fg) ? kPc[cell.fg.indexed.idx & 15] : -1;
    const int background = VTERM_COLOR_IS_INDEXED(&cell.bg) ? kPc[cell.bg.indexed.idx & 15] : -1;
    const auto character = UnicodeToCp437(cell.chars[0]).value_or('?');
    // Packs a PC attribute: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
    // Blinking light red on black is ANSI 9, so PC 12, and gives 0x8C.
    return ScreenCell{character, static_cast<uint8_t>((foreground & 15) | ((background & 7) << 4) |
                                                      (cell.attrs.blink ? 0x80 : 0))};
  }

  // libvterm counts rows and columns from 0, frames from 1.
  int CursorRow() const { return cursor_.row + 1; }
  int CursorColumn() const { return cursor_.col + 1; }
  bool CursorVisible() const { return cursorVisible_; }

 private:
  static int OnMoveCursor(VTermPos position, VTermPos, int, void* user) {
    static_cast<ShownTerminal*>(user)->cursor_ = position;
    return 1;
  }
  static int OnTermProp(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_CURSORVISIBLE) {
      static_cast<ShownTerminal*>(user)->cursorVisible_ = value->boolean != 0;
    }
    return 1;
  }
  // The entries go by position, and a null leaves that event unhandled. The library keeps the
  // pointer to this table, so it must outlive the terminal; being static, it does.
  static constexpr VTermScreenCallbacks kCallbacks = {nullptr, nullptr, OnMoveCursor, OnTermProp,
                                                      nullptr, nullptr, nullptr,      nullptr};

  struct VTermFree {
    void operator()(VTerm* vterm) const { vterm_free(vterm); }
  };
  std::unique_ptr<VTerm, VTermFree> vterm_;
  // Belongs to vterm_ and is freed with it.
  VTermScreen* screen_ = nullptr;
  VTermPos cursor_{0, 0};
  bool cursorVisible_ = true;
};

void ExpectShows(const ShownTerminal& terminal, const ScreenFrame& frame, const std::string& what) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell expected = frame.At(row, column);
      // Code 0 shows as a blank.
      const ScreenCell wanted{expected.character == 0 ? uint8_t{0x20} : expected.character,
                              expected.attribute};
      // ASSERT stops at the first wrong cell instead of reporting up to 2000, but it leaves just
      // this function; a caller that goes on must ask HasFatalFailure.
      ASSERT_EQ(terminal.Cell(row, column), wanted) << what << " at " << row << "," << column;
    }
  }
  EXPECT_EQ(terminal.CursorRow(), frame.cursorRow) << what;
  EXPECT_EQ(terminal.CursorColumn(), frame.cursorColumn) << what;
  EXPECT_EQ(terminal.CursorVisible(), frame.cursorVisible) << what;
}

TEST(ScreenRenderer, AttributesBecomeAnsiColours) {
  EXPECT_EQ(AttributeSgr(0x07), "\x1b[0;37;40m");
  // 0x1E has foreground 14, bright yellow, which is 90 + 3, and background 1, blue, which is 40 +
  // 4. The leading 0 in each sequence clears what was set before, so a blink can't carry over.
  EXPECT_EQ(AttributeSgr(0x1E), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(AttributeSgr(0x70), "\x1b[0;30;47m");
  EXPECT_EQ(AttributeSgr(0x8C), "\x1b[0;5;91;40m");  // blinking light red
  EXPECT_EQ(AttributeSgr(0x63), "\x1b[0;36;43m");    // cyan on brown
  EXPECT_EQ(AttributeSgr(0x59), "\x1b[0;94;45m");    // light blue on magenta
}

TEST(ScreenRenderer, TheFirstFrameIsPaintedWholeAndTheSameFrameCostsNothing) {
  ScreenFrame frame;
  frame.At(1, 1) = ScreenCell{0xC9, 0x1F};
  frame.At(25, 80) = ScreenCell{0x18, 0x4E};
  frame.cursorRow = 12;
  frame.cursorColumn = 40;
  ScreenRenderer renderer;
  const std::string first = renderer.Render(frame);
  EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
  std::string boxCorner;
  AppendUtf8(boxCorner, U'\u2554');
  // The colour must stand directly before the glyph; U+2554 is what code 0xC9 shows as.
  EXPECT_NE(first.find(AttributeSgr(0x1F) + boxCorner), std::string::npos);
  ShownTerminal terminal;
  terminal.Show(first);
  ExpectShows(terminal, frame, "first frame");

  EXPECT_EQ(renderer.Render(frame), "");

  // Makes the renderer forget the last frame, so an unchanged frame is painted whole again.
  renderer.Invalidate();
  const std::string again = renderer.Render(frame);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos) << "repaint after Invalidate";
}

TEST(ScreenRenderer, OneChangedCellCostsAFewBytes) {
  ScreenFrame frame;
  ScreenRenderer renderer;
  // The output is not needed: this call gives the renderer the frame that later changes are
  // measured against.
  renderer.Render(frame);
  frame.At(10, 10) = ScreenCell{'x', 0x07};
  const std::string change = renderer.Render(frame);
  // In order: hide the cursor, go to the cell, set the colour, write the character, return to the
  // frame's cursor position, show the cursor again.
  EXPECT_EQ(change, "\x1b[?25l\x1b[10;10H\x1b[0;37;40mx\x1b[1;1H\x1b[?25h");
  frame.cursorVisible = false;
  EXPECT_EQ(renderer.Render(frame), "\x1b[?25l");
  frame.cursorRow = 2;
  // The cursor is already hidden, so moving it needs no hiding or showing around it.
  EXPECT_EQ(renderer.Render(frame), "\x1b[2;1H");
}

// Random frames, each a few changes from the last: the terminal must always show the frame.
TEST(ScreenRenderer, TheTerminalAlwaysShowsTheLastFrame) {
  // The fixed seed makes a failing step come back on the next run.
  std::mt19937 random(1994);
  ScreenFrame frame;
  ScreenRenderer renderer;
  ShownTerminal terminal;
  terminal.Show(renderer.Render(frame));
  for (int step = 0; step < 60; ++step) {
    // Steps 0, 3, 6 and so on make up to 400 changes, the others up to 6, and 0 is possible, so
    // long repaints and small updates follow each other.
    const int changes = std::uniform_int_distribution<int>(0, step % 3 == 0 ? 400 : 6)(random);
    for (int i = 0; i < changes; ++i) {
      const int row = std::uniform_int_distribution<int>(1, kScreenRows)(random);
      // Favour the last columns, where a terminal's wrap can misplace the next cell.
      const int column = i % 2 ? kScreenColumns - std::uniform_int_distribution<int>(0, 2)(random)
                               : std::uniform_int_distribution<int>(1, kScreenColumns)(random);
      frame.At(row, column) =
          ScreenCell{static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random)),
                     static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random))};
    }
    frame.cursorRow = std::uniform_int_distribution<int>(1, kScreenRows)(random);
    frame.cursorColumn = std::uniform_int_distribution<int>(1, kScreenColumns)(random);
    frame.cursorVisible = std::uniform_int_distribution<int>(0, 3)(random) != 0;
    // The same renderer and terminal serve all steps, so a cell left wrong by one step is still
    // there to be found in the next.
    terminal.Show(renderer.Render(frame));
    ExpectShows(terminal, frame, "step " + std::to_string(step));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace platform
