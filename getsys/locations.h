#pragma once

#include <cstdint>

namespace getsys {

// Where a run-time error of the text drop-file readers is reported (the location in
// LINTEL.ERR). The readers' own numbers are those the BBS set-up documents for each file;
// every statement inside a reader (the read, a number too large for its field) reports its
// reader's number. Statements outside the reader table count 1000 + the drop-file kind.
inline constexpr int16_t kCallinfoBbsLocation = 20;
inline constexpr int16_t kDoorSysLocation = 30;  // also the DOOR.SYS of a USERINFO.DAT session
inline constexpr int16_t kDoor32SysLocation = 32;
inline constexpr int16_t kDorinfoDefLocation = 40;
inline constexpr int16_t kGtuserBbsLocation = 45;
inline constexpr int16_t kTribbsSysLocation = 73;
inline constexpr int16_t kUserinfoDatLocation = 75;
inline constexpr int16_t kSfdoorsDatLocation = 120;

// Cutting the GTUSER.BBS line into its blank-separated fields (an empty line or one with
// fewer than nine blanks is error 5 here).
inline constexpr int16_t kGtuserFieldsLocation = 1009;

// A DOOR32.SYS the door cannot run on, each fault at its own place.
inline constexpr int16_t kDoor32CommTypeLocation = 1011;      // comm type not 0, 1 or 2
inline constexpr int16_t kDoor32HandleNumberLocation = 1012;  // handle not a number
inline constexpr int16_t kDoor32HandleClosedLocation = 1013;  // handle not an open descriptor
inline constexpr int16_t kDoor32ShortFileLocation = 1014;     // fewer than 11 lines

}  // namespace getsys
