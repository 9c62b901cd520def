/*
 * Converts dates to day numbers in integer arithmetic. The text form only cuts out its three parts
 * and calls DayNumber, so both share its month and range checks.
 */
#include "getsys/day_number.h"

#include <array>

#include "getsys/drop_file_helpers.h"
#include "platform/run_time_error.h"

namespace getsys {

int32_t DayNumber(int year, int month, int day, int16_t location) {
  static constexpr std::array<int32_t, 13> kMonthOffset = {0,   0,   31,  59,  90,  120, 151,
                                                           181, 212, 243, 273, 304, 334};
  if (month < 0 || month > 12) {
    throw platform::RunTimeError{platform::kSubscriptOutOfRange, location};
  }
  // Worked in 64 bits, since a large year times 36525 would overflow an int. For 15 March 1996:
  // 3506400 / 100 = 35064, plus 15, plus 59, gives 35138.
  const int64_t days = (static_cast<int64_t>(year) * 36525 - 69397500) / 100 + day +
                       kMonthOffset[static_cast<size_t>(month)];
  if (days < INT32_MIN || days > INT32_MAX) {
    throw platform::RunTimeError{platform::kOverflow, location};
  }
  return static_cast<int32_t>(days);
}

int32_t DayNumberOfYymmdd(std::string_view yymmdd, int16_t location) {
  if (yymmdd.empty()) return 0;
  // Text that is too short yields empty parts, where substr past the end would throw.
  auto part = [&](size_t position) {
    return position < yymmdd.size() ? yymmdd.substr(position, 2) : std::string_view();
  };
  return DayNumber(1900 + getsys::NumberToInt16(part(0), location),
                   getsys::NumberToInt16(part(2), location),
                   getsys::NumberToInt16(part(4), location), location);
}

}  // namespace getsys
