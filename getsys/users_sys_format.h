#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

// USERS.SYS's record 1 -> the caller's name, password and statistics, and the header version
// (usersSysVersion); from version 1500 on the record is 285 bytes and adds the alias. The
// bytes are kept for the write-back. Nothing here throws.
void ParseUsersSys(std::string_view bytes, std::string_view file, SessionRecord& record);

// USERS.SYS built back in the layout of `recordLength` (258, or 285 with the alias), from
// the kept image (see BuildPcbUserRecord); failures at `fieldsLocation`. `timeOfDay`
// ("HH:MM:SS") is the last time on.
std::string BuildUsersSysRecord(const SessionRecord& record, int recordLength,
                                int16_t fieldsLocation, std::string_view timeOfDay);

}  // namespace getsys
