#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/console/local_console.h"

namespace platform {

// One picture of the PC text screen as the sysop should see it: the cells and the cursor.
struct ScreenFrame {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int cursorRow = 1;  // 1-based
  int cursorColumn = 1;
  bool cursorVisible = true;

  ScreenCell& At(int row, int column) { return cells[(row - 1) * kScreenColumns + column - 1]; }
  const ScreenCell& At(int row, int column) const {
    return cells[(row - 1) * kScreenColumns + column - 1];
  }
  friend bool operator==(const ScreenFrame&, const ScreenFrame&) = default;
};

// Turns frames into output for a UTF-8 terminal with ANSI colours: CP437 shown as Unicode,
// the 16 PC colours and blink as SGR, the cursor placed and shown or hidden. It remembers the
// last frame it produced, so each new frame costs only what changed. One renderer serves one
// terminal; a second output (another terminal watching) takes a renderer of its own.
//
// A terminal smaller than 80 x 25 gets the top-left part of the screen and, on its last row,
// a notice of the size needed; nothing is ever written past its last column, so no row wraps.
class ScreenRenderer {
 public:
  // The terminal's size; a change repaints everything with the next Render.
  void SetTerminalSize(int rows, int columns);
  int TerminalRows() const { return rows_; }
  // Whether the terminal is too small for the whole screen.
  bool Cramped() const { return rows_ < kScreenRows || columns_ < kScreenColumns; }
  // The rows and columns of the PC screen the terminal shows.
  int ShownRows() const;
  int ShownColumns() const;

  // The bytes that turn the terminal's picture of the last frame into `frame`: the whole
  // screen the first time and after Invalidate(), nothing when the frame is the same.
  std::string Render(const ScreenFrame& frame);
  // The terminal's picture is no longer known (it was cleared or lent to another program):
  // the next Render repaints everything.
  void Invalidate() { shown_.reset(); }
  bool HasShownFrame() const { return shown_.has_value(); }
  // For an output that shows its own notices (the sysop monitor): only the top-left `rows` x
  // `columns` of the screen are written, with no notice of the renderer's. Repaints all.
  void SetArea(int rows, int columns);

 private:
  bool ShowsNotice() const;

  std::optional<ScreenFrame> shown_;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool drawsNotice_ = true;
};

// The one-line notice a terminal smaller than the PC screen shows on its last row.
std::string TerminalTooSmallNotice(int rows, int columns);

// SGR that sets the look of a PC attribute (bits 0-3 foreground, 4-6 background, 7 blink).
std::string AttributeSgr(uint8_t attribute);

}  // namespace platform
