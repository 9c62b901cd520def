#pragma once

#include <cstdint>

namespace talvern {

// Where a run-time error of the door's own flow happened, as LINTEL.ERR names it.
inline constexpr int16_t kLocationCallLog = 4101;
inline constexpr int16_t kLocationEventList = 4301;

}  // namespace talvern
