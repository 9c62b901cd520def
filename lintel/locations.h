#pragma once

#include <cstdint>

namespace lintel {

// Where a run-time error of the door kit happened, as LINTEL.ERR names it.
inline constexpr int16_t kLocationConfigOpen = 1101;
inline constexpr int16_t kLocationConfigLine = 1102;
inline constexpr int16_t kLocationConfigGtuserLines = 1103;
inline constexpr int16_t kLocationStartupNumber = 1104;
inline constexpr int16_t kLocationCommOpenStartup = 1105;
inline constexpr int16_t kLocationInputLine = 1201;
inline constexpr int16_t kLocationCheckTimeouts = 1202;
inline constexpr int16_t kLocationProbe = 1203;
inline constexpr int16_t kLocationEndSession = 1501;
inline constexpr int16_t kLocationShowTextFile = 1601;
inline constexpr int16_t kLocationSendScreenFile = 1602;
inline constexpr int16_t kLocationSysopKeys = 1301;
inline constexpr int16_t kLocationSysopChat = 1402;
inline constexpr int16_t kLocationSysopShell = 1401;

}  // namespace lintel
