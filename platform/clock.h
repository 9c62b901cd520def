#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A local date and time of day, as DOS reported it.
struct WallTime {
  int year = 1980;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;  // 0-999, for waits that end at the next whole second
};

// The only source of time. The programs use SystemClock; unit tests use ManualClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime Now() const = 0;
  // Milliseconds on a clock that never goes back; the base of every wait.
  virtual int64_t MonotonicMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  WallTime Now() const override;
  int64_t MonotonicMs() const override;
};

// A clock that moves only when told; wall time and monotonic time move together.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime start = {1994, 1, 3, 10, 11, 12}) : wall_(start) {}
  WallTime Now() const override;
  int64_t MonotonicMs() const override { return monotonicMs_; }

  // Sets the time of day (the date stays unless given); the monotonic clock does not jump.
  void SetWallTime(WallTime time) {
    wall_ = time;
    subSecondMs_ = time.millisecond;
  }
  void SetTimeOfDay(int hour, int minute, int second);
  // Moves both clocks forward; the wall clock carries over midnight into the next date.
  void AdvanceMs(int64_t ms);
  void AdvanceSeconds(int64_t seconds) { AdvanceMs(seconds * 1000); }

 private:
  WallTime wall_;
  int64_t monotonicMs_ = 1'000'000;
  int64_t subSecondMs_ = 0;
};

// "HH:MM:SS", as the DOS TIME$ gave it.
std::string TimeText(const WallTime& time);
// "MM-DD-YYYY", as the DOS DATE$ gave it.
std::string DateText(const WallTime& time);
// Hours * 3600 + minutes * 60 + seconds.
int32_t SecondsOfDay(const WallTime& time);
// Hours * 60 + minutes.
int16_t MinutesOfDay(const WallTime& time);

// The PC clock ticked about 18.2 times a second.
inline constexpr double kTicksPerSecond = 18.2;

// The monotonic time at which `seconds` whole DOS seconds of 18 ticks each have passed,
// counted from `nowMs`; the first tick may be partial, as on the PC.
int64_t TickDeadlineMs(int64_t nowMs, int seconds);

}  // namespace platform
