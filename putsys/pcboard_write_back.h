#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace putsys {

// The steps the PCBOARD.SYS and USERS.SYS writers share. Each builds a copy of the kept image
// with the named fields changed, writes the whole record in place (waiting for another node's
// lock as `wait` says) and then keeps the new image; a value that does not fit its field
// stops the step before its record is written. Failures throw RunTimeError.

// The builds, record -> bytes: no file, no clock. Without a kept image of the record's length
// (no reader ran) they throw rather than blank the caller's record.
std::string BuildPcbUserRecord(const getsys::SessionRecord& record);
// The language extension is built for kind 1 only.
std::string BuildPcboardSysRecord(const getsys::SessionRecord& record, int16_t kind);
// PCBOARD.SYS of a PCBOARD.SYS session (kind 1).
std::string BuildPcboardSys(const getsys::SessionRecord& record);
// USERS.SYS in the layout of `recordLength` (258, or 285 with the alias), failures at
// `fieldsLocation`; `timeOfDay` ("HH:MM:SS") is the last time on.
std::string BuildUsersSysRecord(const getsys::SessionRecord& record, int recordLength,
                                int16_t fieldsLocation, std::string_view timeOfDay);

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
