#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kUserinfoDatLines = 19;

// USERINFO.DAT, up to 19 lines, over the DOOR.SYS of the same directory: every field not named here
// keeps what DOOR.SYS gave it. Fills the record from the file's bytes (lines in the character set
// record.dropFileText names); `file` is what a failure names. Failures throw RunTimeError.
void ParseUserinfoDat(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as USERINFO.DAT.
std::string BuildUserinfoDat(const SessionRecord& record);

}  // namespace getsys
