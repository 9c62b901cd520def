#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kTribbsSysLines = 18;

// TRIBBS.SYS, up to 18 lines. Fills the record from the file's bytes (lines in the character set
// record.dropFileText names); `file` is what a failure names. Failures throw RunTimeError.
void ParseTribbsSys(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as TRIBBS.SYS.
std::string BuildTribbsSys(const SessionRecord& record);

}  // namespace getsys
