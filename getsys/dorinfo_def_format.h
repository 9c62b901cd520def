#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kDorinfoDefLines = 13;

// DORINFOx.DEF, up to 13 lines; the node is the x of record.dropFilePath. Fills the record from the
// file's bytes (lines in the character set record.dropFileText names); `file` is what a failure
// names. Failures throw RunTimeError.
void ParseDorinfoDef(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as DORINFOx.DEF.
std::string BuildDorinfoDef(const SessionRecord& record);

}  // namespace getsys
