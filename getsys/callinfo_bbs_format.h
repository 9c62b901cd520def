#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kCallinfoBbsLines = 36;

// CALLINFO.BBS, up to 36 lines. Fills the record from the file's bytes (lines in the character set
// record.dropFileText names); `file` is what a failure names. Failures throw RunTimeError.
void ParseCallinfoBbs(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as CALLINFO.BBS.
std::string BuildCallinfoBbs(const SessionRecord& record);

}  // namespace getsys
