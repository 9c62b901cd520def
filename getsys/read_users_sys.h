#pragma once

#include <string>

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace getsys {

// USERS.SYS with PCBOARD.SYS and the user file: kind 2. Version 15 files (header version 1500
// and above) are read by ReadUsersSys15. Each shared file is read as its server has it,
// waiting for another node's lock as `wait` says. Failures throw RunTimeError.
void ReadUsersSys(Session& session, const platform::LockWait& wait);
void ReadUsersSys15(Session& session, const platform::LockWait& wait);

// Thrown by ReadUsersSys when the PCBOARD.SYS beside USERS.SYS is shorter than one record: not
// a run-time error, the kit shows the BBS's message and the door ends.
struct PcboardSysTooShort {
  std::string hostPath;
};

}  // namespace getsys
