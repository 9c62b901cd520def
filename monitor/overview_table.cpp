/*
 * Paints the node overview into a ScreenFrame: title bar, column heads, node rows, a detail line
 * for the selected node, a notice and a key bar. DrawOverview rebuilds the entire frame from the
 * OverviewView on each call and keeps nothing between calls, so scrolling is worked out anew from
 * the selected index. RowText and DetailText turn a row into text, and Put writes that text byte
 * by byte into cells.
 */
#include "monitor/overview_table.h"

#include <algorithm>
#include <cstdio>

#include "monitor/node_listing.h"

namespace monitor {

namespace {

using platform::kScreenColumns;
using platform::kScreenRows;

constexpr uint8_t kBarAttribute = 0x70;       // black on white, as the status line
constexpr uint8_t kHeaderAttribute = 0x0F;    // bright white
constexpr uint8_t kRowAttribute = 0x07;       // white
constexpr uint8_t kSelectedAttribute = 0x1F;  // bright white on blue
constexpr uint8_t kProblemAttribute = 0x0C;   // bright red
constexpr uint8_t kNoticeAttribute = 0x0E;    // yellow

constexpr int kHeaderRow = 3;
constexpr int kFirstNodeRow = 4;
// Directly under the last node row, so raising kOverviewNodeRows pushes it towards the notice row,
// which is fixed at 24.
constexpr int kDetailRow = kFirstNodeRow + static_cast<int>(kOverviewNodeRows);
constexpr int kNoticeRow = kScreenRows - 1;

// The heads line up with the widths in RowText: the node and pid part takes 14 columns, so
// "Caller" starts at 15. Change both together.
constexpr const char* kHeader =
    " Node PID     Caller             Drop file     Online Left  Idle Doing  Sysop";
constexpr const char* kKeys = " Up/Down or the node's number: pick   Enter: attach   q: leave";

// `text` (CP437 bytes) from `column` on, cut at the screen's edge.
void Put(platform::ScreenFrame& frame, int row, int column, std::string_view text,
         uint8_t attribute) {
  // Columns count from 1 and each byte fills one cell. Text past column 80 is dropped, not
  // wrapped; the row is not checked.
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= kScreenColumns; ++i) {
    frame.At(row, column + static_cast<int>(i)) =
        platform::ScreenCell{static_cast<uint8_t>(text[i]), attribute};
  }
}

void Fill(platform::ScreenFrame& frame, int row, uint8_t attribute) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    frame.At(row, column) = platform::ScreenCell{' ', attribute};
  }
}

// `text` cut or padded to `width`.
std::string Cell(std::string_view text, size_t width) {
  // Bytes are columns here, since the text is still CP437, so plain cutting and padding keep the
  // table straight.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// The short word of the activity column.
const char* Doing(platform::NodeActivity activity) {
  switch (activity) {
    case platform::NodeActivity::kMenu:
      return "menu";
    case platform::NodeActivity::kScreenFile:
      return "screen";
    case platform::NodeActivity::kChat:
      return "chat";
    case platform::NodeActivity::kShell:
      return "shell";
    case platform::NodeActivity::kBatchFile:
      return "batch";
    case platform::NodeActivity::kEnding:
      return "ending";
  }
  // Reached by a value outside the cases above. The words fit the six columns RowText gives them.
  return "?";
}

std::string RowText(const OverviewRow& row) {
  char head[24];
  std::snprintf(head, sizeof head, " %4d %-7d ", row.node.socket.node,
                static_cast<int>(row.node.socket.pid));
  std::string text = head;
  // The status is used only after an answer; until then the rest of the line says that the door is
  // being asked, or what is wrong.
  if (!row.node.answered) return text + (row.asking ? "asking..." : row.node.problem);
  const platform::NodeStatus& s = row.node.status;
  char numbers[40];
  std::snprintf(numbers, sizeof numbers, "%7s %4d %5s ", DurationText(s.onlineSeconds).c_str(),
                s.minutesLeft, DurationText(s.idleSeconds).c_str());
  // An attached sysop takes precedence over watchers. The column starts at 73, so "attached" ends
  // exactly at column 80.
  const char* sysop = s.sysopAttached ? "attached" : s.watchers > 0 ? "watched" : "-";
  return text + Cell(s.userName, 18) + " " + Cell(s.dropFile.empty() ? "-" : s.dropFile, 12) + " " +
         numbers + Cell(Doing(s.activity), 6) + " " + sysop;
}

std::string DetailText(const OverviewRow& row) {
  const ListedNode& node = row.node;
  std::string text = " Node " + std::to_string(node.socket.node) + ", pid " +
                     std::to_string(node.socket.pid) + ": ";
  // Tested before answered, because a row still being asked has no answer either and would show an
  // empty problem.
  if (row.asking) return text + "asking the door...";
  if (!node.answered) return text + node.problem;
  std::string caller = node.status.userName.empty() ? "no caller" : node.status.userName;
  return text + caller + ", " + ActivityText(node.status) + ", " + SysopText(node.status);
}

}  // namespace

void DrawOverview(const OverviewView& view, platform::ScreenFrame& frame) {
  // The caller passes the same frame every time, so old cells and cursor state are wiped first.
  frame = platform::ScreenFrame{};
  for (int row = 1; row <= kScreenRows; ++row) Fill(frame, row, kRowAttribute);
  frame.cursorVisible = false;

  Fill(frame, 1, kBarAttribute);
  Put(frame, 1, 2, "lintel-monitor: " + view.directory, kBarAttribute);
  // Leaves the last column blank: a clock of eight characters would take columns 72 to 79.
  Put(frame, 1, kScreenColumns - static_cast<int>(view.clock.size()), view.clock, kBarAttribute);
  Put(frame, kHeaderRow, 1, kHeader, kHeaderAttribute);

  if (view.rows.empty()) {
    Put(frame, kFirstNodeRow, 2, "No doors are running.", kRowAttribute);
  }
  // Brought into range again, so an index past the end picks the last row; with no rows it is 0
  // and is not used to read one.
  const size_t selected = std::min(view.selected, view.rows.empty() ? 0 : view.rows.size() - 1);
  // Scrolls just far enough to keep the selected row on the last line. With ten node rows, for
  // example, index 12 gives first = 3 and shows 3 to 12.
  const size_t first = selected < kOverviewNodeRows ? 0 : selected + 1 - kOverviewNodeRows;
  for (size_t i = first; i < view.rows.size() && i < first + kOverviewNodeRows; ++i) {
    const int row = kFirstNodeRow + static_cast<int>(i - first);
    const bool isSelected = i == selected;
    // Selection colour wins over the problem colour, so a selected door in trouble is told by its
    // text, not by red.
    const uint8_t attribute = isSelected ? kSelectedAttribute
                              : view.rows[i].node.answered || view.rows[i].asking
                                  ? kRowAttribute
                                  : kProblemAttribute;
    // Fills the row before the text, so the highlight runs to the edge even where the text is
    // shorter.
    if (isSelected) Fill(frame, row, attribute);
    Put(frame, row, 1, RowText(view.rows[i]), attribute);
    // Overwrites the blank that RowText leaves in column 1, so nothing shifts.
    if (isSelected) Put(frame, row, 1, ">", attribute);
  }
  if (!view.rows.empty())
    Put(frame, kDetailRow, 1, DetailText(view.rows[selected]), kHeaderAttribute);
  if (!view.notice.empty()) Put(frame, kNoticeRow, 2, view.notice, kNoticeAttribute);
  Fill(frame, kScreenRows, kBarAttribute);
  Put(frame, kScreenRows, 1, kKeys, kBarAttribute);
}

}  // namespace monitor
