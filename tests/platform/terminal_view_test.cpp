/*
 * Drives a TerminalView over a real pseudo-terminal: the view gets the slave descriptor, while the
 * tests compare the bytes that come out of the master side and the mode flags left on the slave.
 * The fixture opens the pair before each test and keeps the view in an optional, so a test picks
 * the moments of construction and destruction. Output is consumed in order, so the enter sequence
 * has to be read off before what follows it can be compared. The last test uses no view and calls
 * WriteToTerminal on a manual clock.
 */
#include "platform/console/terminal_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console/terminal_escapes.h"
#include "platform/waiter.h"

namespace platform {
namespace {

// A pseudo-terminal whose slave side is the sysop's terminal; the test reads what the view
// writes on the master side.
class TerminalViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  void TearDown() override {
    // The view goes first, because its destructor still writes to the slave and restores its mode.
    view_.reset();
    close(master_);
    close(slave_);
  }

  // `count` bytes from the master side, waiting up to five seconds for each.
  std::string Shown(size_t count) {
    std::string shown;
    while (shown.size() < count) {
      pollfd readable{master_, POLLIN, 0};
      if (poll(&readable, 1, 5000) <= 0) break;
      char buffer[256];
      // Never reads past `count`, so later output stays queued for the next call. On a timeout the
      // short string fails the comparison instead of hanging the test.
      const ssize_t got = read(master_, buffer, std::min(sizeof buffer, count - shown.size()));
      if (got <= 0) break;
      shown.append(buffer, static_cast<size_t>(got));
    }
    return shown;
  }

  bool SlaveIsRaw() {
    termios mode{};
    EXPECT_EQ(tcgetattr(slave_, &mode), 0);
    // Raw means that line editing and echo are both off; either one still set counts as not raw.
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
  }

  int master_ = -1;
  int slave_ = -1;
  SystemClock clock_;
  std::optional<TerminalView> view_;
};

TEST_F(TerminalViewTest, TakesTheSecondScreenRawAndGivesItBackAtTheEnd) {
  view_.emplace(slave_, clock_);
  EXPECT_EQ(Shown(kEnterAlternateScreen.size()), kEnterAlternateScreen);
  EXPECT_TRUE(SlaveIsRaw());
  view_.reset();
  EXPECT_EQ(Shown(kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
  EXPECT_FALSE(SlaveIsRaw());
}

TEST_F(TerminalViewTest, ReadsTheTerminalsSize) {
  view_.emplace(slave_, clock_);
  const auto size = view_->Size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->rows, 30);
  EXPECT_EQ(size->columns, 100);
}

TEST_F(TerminalViewTest, LendsToAChildClearedAndCookedAndTakesItBackRaw) {
  view_.emplace(slave_, clock_);
  Shown(kEnterAlternateScreen.size());
  view_->LendToChild();
  // The clear follows the leave, so it is the normal screen that gets wiped.
  const std::string lent = std::string(kLeaveAlternateScreen) + std::string(kClearTerminal);
  EXPECT_EQ(Shown(lent.size()), lent);
  EXPECT_TRUE(view_->lent());
  EXPECT_FALSE(SlaveIsRaw());
  view_->TakeBack();
  EXPECT_EQ(Shown(kEnterAlternateScreen.size()), kEnterAlternateScreen);
  EXPECT_FALSE(view_->lent());
  EXPECT_TRUE(SlaveIsRaw());
}

TEST_F(TerminalViewTest, LendsToARelayStillRawAndWritesNothingMoreWhileLent) {
  view_.emplace(slave_, clock_);
  Shown(kEnterAlternateScreen.size());
  view_->LendToRelay();
  EXPECT_EQ(Shown(kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
  EXPECT_TRUE(SlaveIsRaw());
  view_.reset();  // lent: the normal screen is already the relay's
  view_.emplace(slave_, clock_);
  // This sequence being next in the queue shows that destroying the lent view wrote nothing.
  EXPECT_EQ(Shown(kEnterAlternateScreen.size()), kEnterAlternateScreen);
}

TEST_F(TerminalViewTest, LeavingTheSecondScreenForGoodWritesItOnce) {
  view_.emplace(slave_, clock_);
  Shown(kEnterAlternateScreen.size());
  view_->LeaveAlternateScreen();
  view_->Write("picture");
  view_.reset();
  const std::string expected = std::string(kLeaveAlternateScreen) + "picture";
  EXPECT_EQ(Shown(expected.size()), expected);
  // A zero timeout only looks at what is queued: a second leave sequence from the destructor would
  // show up here.
  pollfd readable{master_, POLLIN, 0};
  EXPECT_EQ(poll(&readable, 1, 0), 0);
}

// A terminal that takes nothing is given up after its time on the clock; the manual wait
// moves the clock there at once.
TEST_F(TerminalViewTest, ATerminalThatTakesNothingIsGoneAfterItsTimeOnTheClock) {
  // Non-blocking, so a full line makes the write return instead of blocking the test. Nothing
  // reads the master, and 1 MiB is more than the line buffers.
  ASSERT_EQ(fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK), 0);
  ManualClock clock;
  ManualWaiter waiter(clock);
  const int64_t start = clock.MonotonicMs();
  EXPECT_FALSE(WriteToTerminal(slave_, std::string(1 << 20, 'x'), clock, waiter));
  EXPECT_EQ(clock.MonotonicMs(), start + kStuckTerminalMs);
}

}  // namespace
}  // namespace platform
