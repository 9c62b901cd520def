#pragma once

#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

inline constexpr int kSfdoorsDatLines = 33;

// SFDOORS.DAT, up to 33 lines. The file has no last-call date or logon minute: those are the
// reader's, from the clock, before the parse. Fills the record from the file's bytes (lines in the
// character set record.dropFileText names); `file` is what a failure names. Failures throw
// RunTimeError.
void ParseSfdoorsDat(std::string_view bytes, std::string_view file, SessionRecord& record);

// The record as SFDOORS.DAT.
std::string BuildSfdoorsDat(const SessionRecord& record);

}  // namespace getsys
