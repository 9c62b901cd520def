/*
 * Supplies wall time and monotonic time, either from the system or from a clock moved by hand, and
 * turns wall times into text and counts. ManualClock keeps its milliseconds in subSecondMs_, apart
 * from wall_, and Now joins the two.
 */
#include "platform/clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

WallTime SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // The C library counts years from 1900 and months from 0, so 94 and 0 become 1994 and 1.
  return WallTime{local.tm_year + 1900,
                  local.tm_mon + 1,
                  local.tm_mday,
                  local.tm_hour,
                  local.tm_min,
                  local.tm_sec,
                  static_cast<int>(now.tv_nsec / 1'000'000)};
}

int64_t SystemClock::MonotonicMs() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

WallTime ManualClock::Now() const {
  WallTime now = wall_;
  now.millisecond = static_cast<int>(subSecondMs_);
  return now;
}

// Leaves the milliseconds as they were, unlike SetWallTime, which replaces them.
void ManualClock::SetTimeOfDay(int hour, int minute, int second) {
  wall_.hour = hour;
  wall_.minute = minute;
  wall_.second = second;
}

namespace {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

void ManualClock::AdvanceMs(int64_t ms) {
  if (ms <= 0) return;
  monotonicMs_ += ms;
  // From 23:59:59 and 500 ms, advancing 1,600 gives 2,100: two seconds carry and 100 ms stay. The
  // total of 86,401 seconds is then one day and 00:00:01.
  subSecondMs_ += ms;
  int64_t seconds = subSecondMs_ / 1000;
  subSecondMs_ %= 1000;
  int64_t total = SecondsOfDay(wall_) + seconds;
  int64_t days = total / 86400;
  total %= 86400;
  wall_.hour = static_cast<int>(total / 3600);
  wall_.minute = static_cast<int>(total / 60 % 60);
  wall_.second = static_cast<int>(total % 60);
  for (; days > 0; --days) {
    // Stepping day by day lets each month's own length, leap years included, decide the carry.
    if (++wall_.day > DaysInMonth(wall_.year, wall_.month)) {
      wall_.day = 1;
      if (++wall_.month > 12) {
        wall_.month = 1;
        ++wall_.year;
      }
    }
  }
}

std::string TimeText(const WallTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

std::string DateText(const WallTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day, time.year);
  return text;
}

int32_t SecondsOfDay(const WallTime& time) {
  return time.hour * 3600 + time.minute * 60 + time.second;
}

int16_t MinutesOfDay(const WallTime& time) {
  // At most 23 * 60 + 59 = 1439, well within 16 bits.
  return static_cast<int16_t>(time.hour * 60 + time.minute);
}

int64_t TickDeadlineMs(int64_t nowMs, int seconds) {
  if (seconds <= 0) return nowMs;
  // Tick n starts at n / 18.2 seconds; waiting for 18 * seconds tick changes ends at the start
  // of the tick that many after the current one.
  auto tick =
      static_cast<int64_t>(std::floor(static_cast<double>(nowMs) * kTicksPerSecond / 1000.0));
  int64_t target = tick + int64_t{18} * seconds;
  // Rounded up so the wait never ends before the target tick starts. For nowMs 1000 and one
  // second, the tick is 18 and the target 36, which starts at 1978.02 ms, so the result is 1979.
  return static_cast<int64_t>(std::ceil(static_cast<double>(target) * 1000.0 / kTicksPerSecond));
}

}  // namespace platform
