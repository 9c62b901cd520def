#pragma once

#include <string>

#include "platform/console/screen_renderer.h"

namespace monitor {

// The node's 80 x 25 screen on the monitor's terminal, whatever that terminal's size: the
// renderer writes only what changed; a smaller terminal shows the top-left part and a line
// saying so; a notice shows below the screen (on row 26) or over its last row that shows.
class MonitorScreen {
 public:
  void Resize(int rows, int columns);
  platform::ScreenFrame& Node() { return node_; }
  // "" takes the notice away.
  void SetNotice(std::string text) { notice_ = std::move(text); }
  const std::string& Notice() const { return notice_; }
  // The terminal's picture is not known any more (it was lent to the shell).
  void Invalidate() { renderer_.Invalidate(); }
  // The bytes that bring the terminal up to date.
  std::string Render();

 private:
  platform::ScreenFrame node_;
  int rows_ = platform::kScreenRows;
  int columns_ = platform::kScreenColumns;
  int areaRows_ = -1;
  int areaColumns_ = -1;
  std::string notice_;
  std::string noticeShown_;
  platform::ScreenRenderer renderer_;
};

}  // namespace monitor
