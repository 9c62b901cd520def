#include "platform/console/screen_renderer.h"

#include <algorithm>
#include <array>

#include "platform/console/cp437.h"

namespace platform {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white); the table is its own inverse.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Where the terminal's cursor and pen are while a frame is being written.
struct TerminalState {
  int row = 0;  // 0: not known
  int column = 0;
  std::optional<uint8_t> attribute;
};

void MoveTo(std::string& out, TerminalState& terminal, int row, int column) {
  if (terminal.row == row && terminal.column == column) return;
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  terminal.row = row;
  terminal.column = column;
}

void PutCell(std::string& out, TerminalState& terminal, int row, int column,
             const ScreenCell& cell) {
  MoveTo(out, terminal, row, column);
  if (terminal.attribute != cell.attribute) {
    out += AttributeSgr(cell.attribute);
    terminal.attribute = cell.attribute;
  }
  AppendUtf8(out, Cp437ToUnicode(cell.character));
  // After the last column the terminal waits to wrap; where it stands is not certain.
  if (column == kScreenColumns) {
    terminal.row = 0;
  } else {
    ++terminal.column;
  }
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;";
  if (attribute & 0x80) sgr += "5;";
  sgr += std::to_string((foreground & 8 ? 90 : 30) + kPcToAnsi[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kPcToAnsi[background]);
  sgr += 'm';
  return sgr;
}

void ScreenRenderer::SetArea(int rows, int columns) {
  rows_ = std::clamp(rows, 0, kScreenRows);
  columns_ = std::clamp(columns, 0, kScreenColumns);
  shown_.reset();
}

std::string ScreenRenderer::Render(const ScreenFrame& frame) {
  std::string out;
  if (shown_ && *shown_ == frame) return out;

  TerminalState terminal;
  const bool full = !shown_;
  const bool cellsChange = full || shown_->cells != frame.cells;
  const bool wasVisible = !full && shown_->cursorVisible;
  // A visible cursor jumping about while cells are written flickers: hide it meanwhile.
  if (cellsChange && wasVisible) out += "\x1b[?25l";
  if (full) {
    // The terminal may be larger than the PC screen: blank all of it first.
    out += "\x1b[0m\x1b[H\x1b[2J";
    terminal.row = 1;
    terminal.column = 1;
  }
  if (cellsChange) {
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        const ScreenCell& cell = frame.At(row, column);
        if (!full && shown_->At(row, column) == cell) continue;
        PutCell(out, terminal, row, column, cell);
      }
    }
  }
  if (!cellsChange) {
    terminal.row = shown_->cursorRow;
    terminal.column = shown_->cursorColumn;
  }
  MoveTo(out, terminal, frame.cursorRow, frame.cursorColumn);
  if (frame.cursorVisible) {
    if (full || cellsChange || !wasVisible) out += "\x1b[?25h";
  } else if (full || (wasVisible && !cellsChange)) {
    out += "\x1b[?25l";
  }
  shown_ = frame;
  return out;
}

}  // namespace platform
