#pragma once

#include <cstdint>
#include <string_view>

namespace getsys {

// The BBS's day number of a date: ((year * 36525 - 69397500) \ 100) + day + the month's
// offset (0, 31, 59, ... 334; no leap-day correction), so 1 January 1900 is day 1 and
// 1 March 1996 is 35124. Dates of the late 1980s on exceed 32767: the 2-byte record field
// takes the low 16 bits. Month 0 counts as offset 0 (so "000000" gives 0); a month above 12
// or below 0 is error 9 (subscript out of range) at `location`.
int32_t DayNumber(int year, int month, int day, int16_t location);

// The day number of a "YYMMDD" date of the 1900s (year 1900 + YY); an empty date gives 0.
int32_t DayNumberOfYymmdd(std::string_view yymmdd, int16_t location);

}  // namespace getsys
