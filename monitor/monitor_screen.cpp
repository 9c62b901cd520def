/*
 * Puts the node's frame and a one-line notice together for a terminal of whatever size. Draw works
 * on a copy, so the notice never gets into the node's own cells. On 25 rows or fewer the notice
 * replaces the last row shown; on a taller terminal it is written straight to row 26, after the
 * frame.
 */
#include "monitor/monitor_screen.h"

#include <algorithm>

#include "monitor/door_text.h"
#include "platform/console/terminal_escapes.h"

namespace monitor {

namespace {

using platform::kScreenColumns;
using platform::kScreenRows;

constexpr uint8_t kNoticeAttribute = 0x70;  // black on white, as the status line

}  // namespace

void MonitorScreen::Draw(platform::TerminalView& view) {
  if (view.lent() || view.gone()) return;
  const platform::TerminalSize size = view.DrawnSize();
  const bool small = size.rows < kScreenRows || size.columns < kScreenColumns;
  std::string line = notice_;
  if (line.empty() && small) {
    line = "Terminal " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
           " is smaller than 80 x 25: the top-left part shows";
  }
  const bool below = size.rows > kScreenRows;
  const int rows = std::min(size.rows, kScreenRows);
  const int columns = std::min(size.columns, kScreenColumns);
  // The node's rows that show: all that fit, less the notice's row when it is inside.
  const int nodeRows = line.empty() || below ? rows : rows - 1;

  platform::ScreenFrame shown = node_;
  if (!line.empty() && !below) {
    for (int column = 1; column <= columns; ++column) {
      const size_t at = static_cast<size_t>(column - 1);
      const auto character = at < line.size() ? static_cast<uint8_t>(line[at]) : uint8_t{' '};
      shown.At(rows, column) = platform::ScreenCell{character, kNoticeAttribute};
    }
  }
  // A cursor under the notice or past the edge is hidden: at 80 x 24 with a notice, nodeRows is
  // 23, so row 24 counts as covered.
  if (shown.cursorRow > nodeRows || shown.cursorColumn > columns) {
    shown.cursorVisible = false;
    // One row with a notice makes nodeRows 0, and std::clamp needs its upper bound not below 1.
    shown.cursorRow = std::clamp(shown.cursorRow, 1, std::max(nodeRows, 1));
    shown.cursorColumn = std::min(shown.cursorColumn, columns);
  }
  // Asked before view.Draw, so that it tells of the state before this frame.
  const bool whole = !view.HasDrawnFrame();
  view.Draw(shown);
  if (!below) return;

  // Row 26 is the view's only when it clears the terminal.
  if (whole) noticeShown_.clear();
  if (line == noticeShown_) return;
  std::string out(platform::kSaveCursor);
  out += platform::CursorPosition(kScreenRows + 1, 1);
  out += platform::kResetAttributes;
  out += platform::kEraseLine;
  if (!line.empty()) {
    out += platform::AttributeSgr(kNoticeAttribute);
    out += Cp437TextGlyphs(line, static_cast<size_t>(size.columns));
    out += platform::kResetAttributes;
  }
  out += platform::kRestoreCursor;
  view.Write(out);
  noticeShown_ = line;
}

}  // namespace monitor
