#pragma once

#include <cstdint>

namespace kestride {

// Where a failing file operation of the companion happened, for its error numbers.
inline constexpr int16_t kLocationStartRecord = 5110;
inline constexpr int16_t kLocationEndRecord = 5200;

}  // namespace kestride
