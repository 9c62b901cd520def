#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace putsys {

// The steps the PCBOARD.SYS and USERS.SYS writers share. Each builds its record (the builds of
// getsys/pcboard_sys_format.h and users_sys_format.h), writes the whole record in place (waiting
// for another node's lock as `wait` says) and then keeps the new image; a value that does not fit
// its field stops the step before its record is written. Failures throw RunTimeError.

// The caller's record (userRecordNumber) in the user file (pcbUsersPath).
void WritePcbUserRecord(getsys::Session& session, const platform::LockWait& wait);

// Record 1 of PCBOARD.SYS at `path`. The language extension is written for kind 1 only.
void WritePcboardSysRecord(getsys::Session& session, std::string_view path, int16_t kind,
                           const platform::LockWait& wait);

// Record 1 of USERS.SYS (dropFilePath) in the layout of `recordLength`; the locations are
// those of the layout's writer.
struct UsersSysLocations {
  int16_t fields;
  int16_t open;
  int16_t write;
};
void WriteUsersSysRecord(getsys::Session& session, int recordLength,
                         const UsersSysLocations& locations, const platform::LockWait& wait);

}  // namespace putsys
