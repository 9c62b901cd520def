#pragma once

#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

// USERS.SYS's record 1 -> the caller's name, password and statistics, and the header version
// (usersSysVersion); from version 1500 on the record is 285 bytes and adds the alias. The
// bytes are kept for the write-back. Nothing here throws.
void ParseUsersSys(std::string_view bytes, std::string_view file, SessionRecord& record);

}  // namespace getsys
