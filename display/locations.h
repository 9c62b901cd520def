#pragma once

#include <cstdint>

namespace display {

// Where a run-time error of the screen module happened, as LINTEL.ERR names it.
inline constexpr int16_t kLocationWriteText = 2101;
inline constexpr int16_t kLocationLineBreaks = 2102;
inline constexpr int16_t kLocationClearScreen = 2103;
inline constexpr int16_t kLocationStatusTimes = 2201;
inline constexpr int16_t kLocationStatusDraw = 2202;
inline constexpr int16_t kLocationHelpLine = 2203;
inline constexpr int16_t kLocationClrEol = 2301;
inline constexpr int16_t kLocationScrSave = 2302;
inline constexpr int16_t kLocationRestoreScreen = 2303;

}  // namespace display
