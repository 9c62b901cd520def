/*
 * Draws a monitor screen through a terminal view on a pseudo-terminal's slave end and checks the
 * bytes that reach the master end. The fixture first reads away what the view writes on creation,
 * so a later read starts with a draw's own output. Each draw is followed by a mark, and reading
 * stops there, which lets a test see even a draw that wrote nothing. The view and the screen live
 * across draws, so the order of resizes and draws matters.
 */
#include "monitor/monitor_screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <string>

#include "platform/clock.h"
#include "platform/console/terminal_escapes.h"

namespace {

// The furthest row and column any cursor move of `bytes` goes to.
std::pair<int, int> FurthestMove(const std::string& bytes) {
  // Matches only moves that give both numbers: "\x1b[25;70H" counts as row 25, column 70. With no
  // match the result is {0, 0}.
  static const std::regex kMove("\x1b\\[(\\d+);(\\d+)H");
  int rows = 0;
  int columns = 0;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), kMove), end; it != end; ++it) {
    rows = std::max(rows, std::stoi((*it)[1]));
    columns = std::max(columns, std::stoi((*it)[2]));
  }
  return {rows, columns};
}

// The monitor's view on a pseudo-terminal; the test reads what each draw writes.
class MonitorScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size = Size(20, 60);
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    view_.emplace(slave_, clock_, platform::SmallTerminal::kOwnersNotice);
    ASSERT_EQ(Until(platform::kEnterAlternateScreen), "");
  }
  void TearDown() override {
    // The view goes first, while the slave descriptor it was given is still open.
    view_.reset();
    close(master_);
    close(slave_);
  }

  static winsize Size(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return size;
  }
  void Resize(int rows, int columns) {
    const winsize size = Size(rows, columns);
    // A size set on the master is what the slave reports too; FollowSize then has the view take it
    // up.
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    view_->FollowSize();
  }

  // What one draw of `screen` writes: all up to a mark written after it.
  std::string Drawn(monitor::MonitorScreen& screen) {
    screen.Draw(*view_);
    view_->Write(kMark);
    return Until(kMark);
  }

  // What the terminal gets before `end`, waiting up to five seconds for each piece.
  std::string Until(std::string_view end) {
    std::string got;
    // One byte at a time, so nothing after `end` is consumed and lost to the next call. The length
    // check comes first because the subtraction would wrap around on a shorter `got`.
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 5000) <= 0) break;
      char byte;
      if (read(master_, &byte, 1) != 1) break;
      got += byte;
    }
    EXPECT_TRUE(got.ends_with(end)) << got;
    return got.substr(0, got.size() - std::min(got.size(), end.size()));
  }

  static constexpr std::string_view kMark = "#drawn#";
  int master_ = -1;
  int slave_ = -1;
  platform::SystemClock clock_;
  std::optional<platform::TerminalView> view_;
};

TEST_F(MonitorScreenTest, ASmallTerminalGetsTheTopLeftAndANoticeAndAResizeRepaints) {
  monitor::MonitorScreen screen;
  // Row 25 and the cursor at 25;70 both lie outside 60 x 20 but inside the later 100 x 30.
  for (int column = 1; column <= 80; ++column) screen.Node().At(25, column) = {'S', 0x70};
  screen.Node().cursorRow = 25;
  screen.Node().cursorColumn = 70;
  const std::string small = Drawn(screen);
  EXPECT_NE(small.find("Terminal 60 x 20 is smaller than 80 x 25"), std::string::npos);
  EXPECT_LE(FurthestMove(small).first, 20);
  EXPECT_LE(FurthestMove(small).second, 60);
  EXPECT_EQ(small.find('S'), std::string::npos) << "row 25 does not fit";

  Resize(30, 100);
  const std::string large = Drawn(screen);
  EXPECT_NE(large.find("\x1b[2J"), std::string::npos) << "a resize repaints whole";
  EXPECT_EQ(large.find("smaller than"), std::string::npos);
  EXPECT_NE(large.find("\x1b[25;70H"), std::string::npos);

  screen.SetNotice("Watching only");
  EXPECT_NE(Drawn(screen).find("\x1b[26;1H"), std::string::npos) << "below the screen";
  EXPECT_TRUE(Drawn(screen).empty()) << "nothing changed";
}

}  // namespace
