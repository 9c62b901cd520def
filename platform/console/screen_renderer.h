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

// Who tells the sysop that the terminal is smaller than the PC screen: the renderer, on the
// terminal's last row, or the output's owner (the sysop monitor, which shows notices of its
// own), in which case only the top-left part that fits is written.
enum class SmallTerminal { kNoticeOnLastRow, kOwnersNotice };

// Turns frames into output for a UTF-8 terminal with ANSI colours: CP437 shown as Unicode,
// the 16 PC colours and blink as SGR, the cursor placed and shown or hidden. It remembers the
// last frame it produced, so each new frame costs only what changed. One renderer serves one
// terminal; a second output (another terminal watching) takes a renderer of its own.
//
// A terminal smaller than 80 x 25 gets the top-left part of the screen and (unless its owner
// says so itself) a notice of the size needed on its last row; nothing is ever written past
// its last column, so no row wraps.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(SmallTerminal small = SmallTerminal::kNoticeOnLastRow)
      : drawsNotice_(small == SmallTerminal::kNoticeOnLastRow) {}

  // The terminal's size; a change of what shows repaints everything with the next Render.
  void SetTerminalSize(int rows, int columns);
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

 private:
  bool ShowsNotice() const;

  std::optional<ScreenFrame> shown_;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool drawsNotice_;
};

// The one-line notice a terminal smaller than the PC screen shows on its last row.
std::string TerminalTooSmallNotice(int rows, int columns);

// SGR that sets the look of a PC attribute (bits 0-3 foreground, 4-6 background, 7 blink).
std::string AttributeSgr(uint8_t attribute);

}  // namespace platform
