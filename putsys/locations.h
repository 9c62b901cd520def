#pragma once

#include <cstdint>

namespace putsys {

// Where a run-time error of a text drop-file writer is reported (the location in LINTEL.ERR):
// 1100 + the drop-file kind of the file written. Each writer builds the whole file first and
// fails, if at all, while replacing the file (disk full, missing directory, no permission)
// or while putting a value into a line.
inline constexpr int16_t kWriteDoorSysLocation = 1103;
inline constexpr int16_t kWriteCallinfoBbsLocation = 1104;
inline constexpr int16_t kWriteDorinfoDefLocation = 1106;
inline constexpr int16_t kWriteSfdoorsDatLocation = 1107;
inline constexpr int16_t kWriteUserinfoDatLocation = 1108;
inline constexpr int16_t kWriteTribbsSysLocation = 1110;
inline constexpr int16_t kWriteDoor32SysLocation = 1111;

}  // namespace putsys
