#include "monitor/monitor_screen.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The furthest row and column any cursor move of `bytes` goes to.
std::pair<int, int> FurthestMove(const std::string& bytes) {
  static const std::regex kMove("\x1b\\[(\\d+);(\\d+)H");
  int rows = 0;
  int columns = 0;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), kMove), end; it != end; ++it) {
    rows = std::max(rows, std::stoi((*it)[1]));
    columns = std::max(columns, std::stoi((*it)[2]));
  }
  return {rows, columns};
}

TEST(MonitorScreenTest, ASmallTerminalGetsTheTopLeftAndANoticeAndAResizeRepaints) {
  monitor::MonitorScreen screen;
  for (int column = 1; column <= 80; ++column) screen.Node().At(25, column) = {'S', 0x70};
  screen.Node().cursorRow = 25;
  screen.Node().cursorColumn = 70;
  screen.Resize(20, 60);
  const std::string small = screen.Render();
  EXPECT_NE(small.find("Terminal 60 x 20 is smaller than 80 x 25"), std::string::npos);
  EXPECT_LE(FurthestMove(small).first, 20);
  EXPECT_LE(FurthestMove(small).second, 60);
  EXPECT_EQ(small.find('S'), std::string::npos) << "row 25 does not fit";

  screen.Resize(30, 100);
  const std::string large = screen.Render();
  EXPECT_NE(large.find("\x1b[2J"), std::string::npos) << "a resize repaints whole";
  EXPECT_EQ(large.find("smaller than"), std::string::npos);
  EXPECT_NE(large.find("\x1b[25;70H"), std::string::npos);

  screen.SetNotice("Watching only");
  EXPECT_NE(screen.Render().find("\x1b[26;1H"), std::string::npos) << "below the screen";
  EXPECT_TRUE(screen.Render().empty()) << "nothing changed";
}

}  // namespace
