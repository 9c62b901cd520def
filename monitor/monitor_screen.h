#pragma once

#include <string>

#include "platform/console/terminal_view.h"

namespace monitor {

// The node's 80 x 25 screen on the monitor's terminal, whatever that terminal's size: the
// view draws only what changed; a smaller terminal shows the top-left part and a line saying
// so; a notice shows below the screen (on row 26) or over its last row that shows.
class MonitorScreen {
 public:
  platform::ScreenFrame& Node() { return node_; }
  // "" takes the notice away.
  void SetNotice(std::string text) { notice_ = std::move(text); }
  const std::string& Notice() const { return notice_; }
  // Brings `view` (one that leaves the small terminal's notice to its owner) up to date.
  void Draw(platform::TerminalView& view);

 private:
  platform::ScreenFrame node_;
  std::string notice_;
  std::string noticeShown_;
};

}  // namespace monitor
