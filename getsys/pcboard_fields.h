#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace getsys {

// The parts the PCBOARD.SYS and USERS.SYS readers share. `kind` is kPcboardSys or kUsersSys:
// a USERS.SYS session takes the caller's name, password and statistics from USERS.SYS and
// only the rest from PCBOARD.SYS and the user file.

// The PCBOARD.SYS of a USERS.SYS session: the same directory, "USERS.SYS" replaced.
std::string PcboardSysBesideUsersSys(std::string_view usersSysPath);

// connectSpeed (upper-cased) and portSpeed from the kept PCBOARD.SYS image. False when the
// connect speed is empty: the BBS wrote no caller, and the program ends without a word.
bool CopyPcboardSysSpeeds(SessionRecord& record);
// The other PCBOARD.SYS fields of `kind`.
void CopyPcboardSysFields(SessionRecord& record, int16_t kind);

// Reads record userRecordNumber of the user file (pcbUsersPath) and parses it
// (ParsePcbUserRecord), waiting for another node's lock on it as `wait` says.
void ReadPcbUserRecord(Session& session, const platform::LockWait& wait);
// The user-file fields of `kind`.
void CopyPcbUserFields(SessionRecord& record, int16_t kind);

}  // namespace getsys
