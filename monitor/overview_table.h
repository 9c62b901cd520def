#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "monitor/status_query.h"
#include "platform/console/screen_renderer.h"

namespace monitor {

// One row of the overview: the door as last heard of, or still being asked.
struct OverviewRow {
  ListedNode node;
  bool asking = false;  // no answer and no problem yet
};

// What the overview shows at one moment.
struct OverviewView {
  std::string directory;
  std::string clock;   // "HH:MM:SS", that the table is refreshed shows
  std::string notice;  // how the last attached session ended, what went wrong
  std::vector<OverviewRow> rows;
  size_t selected = 0;
};

// How many node rows fit on the 80 x 25 screen.
inline constexpr size_t kOverviewNodeRows = 19;

// Draws the overview as a PC screen (CP437 cells): a title, the table with the selected row
// highlighted (scrolled to keep it in sight), a line about the selected node, the notice and
// the keys. A door's texts are put in cells, so they show as glyphs whatever their bytes.
void DrawOverview(const OverviewView& view, platform::ScreenFrame& frame);

}  // namespace monitor
