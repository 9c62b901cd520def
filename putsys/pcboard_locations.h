#pragma once

#include <cstdint>

// Where a run-time error of the PCBoard writers happened, as LINTEL.ERR names it.
namespace putsys::pcb_location {

// The caller's record in the user file.
inline constexpr int16_t kUserFileFields = 3601;
inline constexpr int16_t kUserFileOpen = 3602;
inline constexpr int16_t kUserFileWrite = 3603;

// PCBOARD.SYS.
inline constexpr int16_t kPcboardSysFields = 3611;
inline constexpr int16_t kPcboardSysOpen = 3612;
inline constexpr int16_t kPcboardSysWrite = 3613;

// USERS.SYS, 258-byte and 285-byte layouts.
inline constexpr int16_t kUsersSysFields = 3621;
inline constexpr int16_t kUsersSysOpen = 3622;
inline constexpr int16_t kUsersSysWrite = 3623;
inline constexpr int16_t kUsersSys15Fields = 3631;
inline constexpr int16_t kUsersSys15Open = 3632;
inline constexpr int16_t kUsersSys15Write = 3633;

}  // namespace putsys::pcb_location
