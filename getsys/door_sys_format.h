#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kDoorSysLines = 52;

// DOOR.SYS, up to 52 lines. Fills the record from the file's bytes (lines in the character
// set record.dropFileText names); `file` is what a failure names. Failures throw RunTimeError
// at location 30.
void ParseDoorSys(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as DOOR.SYS: 32, 33 or 52 lines, as long as the file was read.
std::string BuildDoorSys(const SessionRecord& record);

}  // namespace getsys
