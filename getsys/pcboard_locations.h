#pragma once

#include <cstdint>

// Where a run-time error of the PCBoard readers happened, as LINTEL.ERR names it. The
// PCBOARD.SYS reader's own checks and reads use 50, the location of its existence check.
namespace getsys::pcb_location {

inline constexpr int16_t kPcboardSys = 50;

// PCBOARD.DAT lookup.
inline constexpr int16_t kPcbDatOpen = 3301;
inline constexpr int16_t kPcbDatLine = 3302;
inline constexpr int16_t kPcbDatClose = 3303;

// The caller's record in the user file.
inline constexpr int16_t kUserFileOpen = 3311;
inline constexpr int16_t kUserFileRecord = 3312;

// PCBOARD.SYS beside USERS.SYS.
inline constexpr int16_t kUsersPcboardSysOpen = 3321;
inline constexpr int16_t kUsersPcboardSysRecord = 3322;

// USERS.SYS, 258-byte and 285-byte layouts.
inline constexpr int16_t kUsersSysOpen = 3331;
inline constexpr int16_t kUsersSysRecord = 3332;
inline constexpr int16_t kUsersSys15Open = 3341;
inline constexpr int16_t kUsersSys15Record = 3342;

}  // namespace getsys::pcb_location
