#include "platform/console/screen_renderer.h"

#include <algorithm>
#include <array>

#include "platform/console/cp437.h"
#include "platform/console/pc_colours.h"
#include "platform/console/terminal_escapes.h"

namespace platform {

namespace {

// The notice's look: black on white, as the status line.
constexpr uint8_t kNoticeAttribute = 0x70;

// Where the terminal's cursor and pen are while a frame is being written.
struct TerminalState {
  int row = 0;  // 0: not known
  int column = 0;
  std::optional<uint8_t> attribute;
};

void MoveTo(std::string& out, TerminalState& terminal, int row, int column) {
  if (terminal.row == row && terminal.column == column) return;
  out += CursorPosition(row, column);
  terminal.row = row;
  terminal.column = column;
}

void PutCell(std::string& out, TerminalState& terminal, int row, int column, int lastColumn,
             const ScreenCell& cell) {
  MoveTo(out, terminal, row, column);
  if (terminal.attribute != cell.attribute) {
    out += AttributeSgr(cell.attribute);
    terminal.attribute = cell.attribute;
  }
  out += Cp437GlyphUtf8(cell.character);
  // After the last column the terminal waits to wrap; where it stands is not certain.
  if (column == lastColumn) {
    terminal.row = 0;
  } else {
    ++terminal.column;
  }
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr(kPenFromDefault);
  if (attribute & 0x80) sgr += ";5";
  sgr += ';';
  sgr += std::to_string((foreground & 8 ? 90 : 30) + kPcToAnsiColour[foreground & 7]);
  sgr += ';';
  sgr += std::to_string(40 + kPcToAnsiColour[background]);
  sgr += kPenEnd;
  return sgr;
}

std::string TerminalTooSmallNotice(int rows, int columns) {
  return "The sysop's screen needs 80 x 25; this terminal is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ".";
}

void ScreenRenderer::SetTerminalSize(int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  // Without the notice, the terminal's rows and columns past the PC screen's change nothing.
  if (!drawsNotice_) {
    rows = std::min(rows, kScreenRows);
    columns = std::min(columns, kScreenColumns);
  }
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  Invalidate();
}

bool ScreenRenderer::ShowsNotice() const {
  return drawsNotice_ && Cramped();
}

int ScreenRenderer::ShownRows() const {
  // The last row of a small terminal is the notice's.
  if (ShowsNotice()) return std::min(rows_ - 1, kScreenRows);
  return std::min(rows_, kScreenRows);
}

int ScreenRenderer::ShownColumns() const {
  return std::min(columns_, kScreenColumns);
}

std::string ScreenRenderer::Render(const ScreenFrame& frame) {
  std::string out;
  if (shown_ && *shown_ == frame) return out;

  const int shownRows = ShownRows();
  const int shownColumns = ShownColumns();
  TerminalState terminal;
  const bool full = !shown_;
  const bool cellsChange = full || shown_->cells != frame.cells;
  auto cursorShown = [&](const ScreenFrame& f) {
    return f.cursorVisible && f.cursorRow <= shownRows && f.cursorColumn <= shownColumns;
  };
  auto inside = [&](const ScreenFrame& f) {
    return f.cursorRow <= shownRows && f.cursorColumn <= shownColumns;
  };
  const bool wasVisible = !full && cursorShown(*shown_);
  const bool visible = cursorShown(frame);
  // A visible cursor jumping about while cells are written flickers: hide it meanwhile.
  if (cellsChange && wasVisible) out += kHideCursor;
  if (full) {
    // The terminal may be larger than the PC screen: blank all of it first.
    out += kClearTerminal;
    terminal.row = 1;
    terminal.column = 1;
    if (ShowsNotice()) {
      std::string notice = TerminalTooSmallNotice(rows_, columns_);
      notice.resize(static_cast<size_t>(std::max(columns_ - 1, 0)), ' ');
      MoveTo(out, terminal, rows_, 1);
      out += AttributeSgr(kNoticeAttribute);
      terminal.attribute = kNoticeAttribute;
      out += notice;
      terminal.row = 0;
    }
  }
  if (cellsChange) {
    for (int row = 1; row <= shownRows; ++row) {
      for (int column = 1; column <= shownColumns; ++column) {
        const ScreenCell& cell = frame.At(row, column);
        if (!full && shown_->At(row, column) == cell) continue;
        PutCell(out, terminal, row, column, shownColumns, cell);
      }
    }
  }
  if (!cellsChange && inside(*shown_)) {
    terminal.row = shown_->cursorRow;
    terminal.column = shown_->cursorColumn;
  }
  if (inside(frame)) MoveTo(out, terminal, frame.cursorRow, frame.cursorColumn);
  if (visible) {
    if (full || cellsChange || !wasVisible) out += kShowCursor;
  } else if (full || (wasVisible && !cellsChange)) {
    out += kHideCursor;
  }
  shown_ = frame;
  return out;
}

}  // namespace platform
