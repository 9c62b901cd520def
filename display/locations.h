#pragma once

#include <cstdint>

namespace display {

// Where a run-time error of the screen module happened, as LINTEL.ERR names it.
inline constexpr int16_t kLocationStatusTimes = 2201;

}  // namespace display
