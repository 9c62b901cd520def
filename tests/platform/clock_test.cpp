#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ClockTexts, AreTheDosForms) {
  WallTime time{1994, 1, 3, 9, 5, 7};
  EXPECT_EQ(TimeText(time), "09:05:07");
  EXPECT_EQ(DateText(time), "01-03-1994");
  EXPECT_EQ(SecondsOfDay(time), 9 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(MinutesOfDay(time), 545);
}

TEST(ManualClock, CarriesOverMidnightMonthAndYear) {
  struct Case {
    WallTime start;
    int64_t seconds;
    WallTime expected;
  };
  const Case cases[] = {
      {{1994, 1, 3, 23, 59, 0}, 301, {1994, 1, 4, 0, 4, 1}},
      {{1996, 2, 28, 23, 59, 59}, 1, {1996, 2, 29, 0, 0, 0}},
      {{1995, 2, 28, 23, 59, 59}, 1, {1995, 3, 1, 0, 0, 0}},
      {{1999, 12, 31, 23, 59, 59}, 1, {2000, 1, 1, 0, 0, 0}},
      {{2000, 1, 1, 10, 0, 0}, 3 * 86400, {2000, 1, 4, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    ManualClock clock(c.start);
    clock.AdvanceSeconds(c.seconds);
    EXPECT_EQ(DateText(clock.Now()) + " " + TimeText(clock.Now()),
              DateText(c.expected) + " " + TimeText(c.expected));
  }
}

TEST(ManualClock, SubSecondStepsAddUpAndMoveTheMonotonicClock) {
  ManualClock clock({1994, 1, 3, 10, 0, 0});
  const int64_t start = clock.MonotonicMs();
  for (int i = 0; i < 9; ++i) clock.AdvanceMs(111);
  EXPECT_EQ(TimeText(clock.Now()), "10:00:00");
  clock.AdvanceMs(1);
  EXPECT_EQ(TimeText(clock.Now()), "10:00:01");
  EXPECT_EQ(clock.MonotonicMs() - start, 1000);
}

TEST(TickDeadline, CountsEighteenTicksPerSecondWithAPartialFirstTick) {
  // Tick k starts at ceil(k * 1000 / 18.2) ms.
  EXPECT_EQ(TickDeadlineMs(5000, 0), 5000);
  // At 0 ms we are at the very start of tick 0: 36 ticks end at tick 36 = 1978.02 ms.
  EXPECT_EQ(TickDeadlineMs(0, 2), 1979);
  // Part way through tick 1 (54.9-109.9 ms): the wait ends at the start of tick 19.
  EXPECT_EQ(TickDeadlineMs(100, 1), 1044);
  // A second is slightly shorter than 1000 ms.
  EXPECT_LT(TickDeadlineMs(0, 10), 10'000);
  EXPECT_GT(TickDeadlineMs(0, 10), 9'880);
}

}  // namespace
}  // namespace platform
