#include "getsys/day_number.h"

#include <gtest/gtest.h>

#include "platform/run_time_error.h"

namespace getsys {
namespace {

constexpr int16_t kAt = 4321;

TEST(DayNumberTest, CountsDaysFromTheFirstOfJanuary1900) {
  EXPECT_EQ(DayNumber(1900, 1, 1, kAt), 1);
  EXPECT_EQ(DayNumber(1996, 3, 1, kAt), 35124);
  EXPECT_EQ(DayNumber(1996, 1, 1, kAt), 35065);
  EXPECT_EQ(DayNumber(1995, 1, 1, kAt), 34699);
  EXPECT_EQ(DayNumber(1995, 12, 31, kAt), 34699 + 334 + 30);
  // Every fourth year has the quarter days that make up its leap day at its start.
  EXPECT_EQ(DayNumber(1904, 1, 1, kAt) - DayNumber(1903, 1, 1, kAt), 366);
  EXPECT_EQ(DayNumber(1905, 1, 1, kAt) - DayNumber(1904, 1, 1, kAt), 365);
}

TEST(DayNumberTest, YymmddDatesOfThe1900s) {
  EXPECT_EQ(DayNumberOfYymmdd("960301", kAt), 35124);
  EXPECT_EQ(DayNumberOfYymmdd("960101", kAt), 35065);
  EXPECT_EQ(DayNumberOfYymmdd("950101", kAt), 34699);
  EXPECT_EQ(DayNumberOfYymmdd("", kAt), 0);
  // A user record without an expiry holds zeros or blanks: day 0 as well.
  EXPECT_EQ(DayNumberOfYymmdd("000000", kAt), 0);
  EXPECT_EQ(DayNumberOfYymmdd("      ", kAt), 0);
}

TEST(DayNumberTest, AMonthPastDecemberIsSubscriptOutOfRange) {
  try {
    DayNumberOfYymmdd("951301", kAt);
    FAIL() << "no error";
  } catch (const platform::RunTimeError& error) {
    EXPECT_EQ(error.code, platform::kSubscriptOutOfRange);
    EXPECT_EQ(error.location, kAt);
  }
}

}  // namespace
}  // namespace getsys
