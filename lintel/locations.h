#pragma once

#include <cstdint>

namespace lintel {

// Where a run-time error of the door kit happened, as LINTEL.ERR names it.
inline constexpr int16_t kLocationConfigOpen = 1101;
inline constexpr int16_t kLocationConfigLine = 1102;
inline constexpr int16_t kLocationConfigGtuserLines = 1103;
inline constexpr int16_t kLocationStartupNumber = 1104;
inline constexpr int16_t kLocationShowTextFile = 1601;
inline constexpr int16_t kLocationSendScreenFile = 1602;
inline constexpr int16_t kLocationSysopKeys = 1301;

}  // namespace lintel
