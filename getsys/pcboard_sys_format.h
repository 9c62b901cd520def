#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

// PCBOARD.SYS's record (128 bytes) -> fields of the record's dropFileKind (a USERS.SYS session
// takes fewer); the bytes are kept for the write-back. An empty connect speed (the BBS wrote no
// caller) leaves the speeds only: the reader ends the program then. Nothing here throws.
void ParsePcboardSys(std::string_view bytes, std::string_view file, SessionRecord& record);

// The lines of PCBOARD.DAT the BBS writes at the least; a shorter file is damaged.
inline constexpr int kPcboardDatLines = 119;

// PCBOARD.DAT's bytes -> the user file's path (line 29, as it stands) and, unless PCBOARD.SYS
// set a flag, the sysop flag (line 78 is -1 on the sysop's node). Lines end with CR LF, CR or
// LF; a Ctrl-Z ends the file. Fewer than 119 lines: error 62, a line over 32767 bytes:
// error 14, both at location 3302 naming `file`.
void ParsePcboardDat(std::string_view bytes, std::string_view file, SessionRecord& record);

// The caller's record of the PCBoard user file (400 bytes) -> fields of the record's
// dropFileKind; the bytes are kept for the write-back.
void ParsePcbUserRecord(std::string_view bytes, SessionRecord& record);

// The builds, record -> the bytes the write-back puts in place: the kept image with the named
// fields changed. Without a kept image (no reader ran) they throw rather than blank the
// caller's record; a value that does not fit its field throws too.

// The caller's record of the user file; failures at 3601.
std::string BuildPcbUserRecord(const SessionRecord& record);
// PCBOARD.SYS; the language extension is built for kind 1 only. Failures at 3611.
std::string BuildPcboardSysRecord(const SessionRecord& record, int16_t kind);
// PCBOARD.SYS of a PCBOARD.SYS session (kind 1).
std::string BuildPcboardSys(const SessionRecord& record);

}  // namespace getsys
