#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace putsys {

// The steps the PCBOARD.SYS and USERS.SYS writers share. Each changes the named fields in a
// copy of the kept image, writes the whole record in place and then keeps the new image; a
// value that does not fit its field stops the step before its record is written.

// The caller's record (userRecordNumber) in the user file (pcbUsersPath).
void WritePcbUserRecord(getsys::Session& session);

// Record 1 of PCBOARD.SYS at `path`. The language extension is written for kind 1 only.
void WritePcboardSysRecord(getsys::Session& session, std::string_view path, int16_t kind);

// Record 1 of USERS.SYS (dropFilePath) in the layout of `recordLength` (258, or 285 with the
// alias); the locations are those of the layout's writer.
struct UsersSysLocations {
  int16_t fields;
  int16_t open;
  int16_t write;
};
void WriteUsersSysRecord(getsys::Session& session, int recordLength,
                         const UsersSysLocations& locations);

}  // namespace putsys
