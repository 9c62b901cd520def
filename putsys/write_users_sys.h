#pragma once

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace putsys {

// Writes the session back into USERS.SYS (WriteUsersSys15 for the version 15 layout),
// PCBOARD.SYS and the user file, in place, waiting for another node's lock as `wait` says.
// Failures throw RunTimeError.
void WriteUsersSys(getsys::Session& session, const platform::LockWait& wait);
void WriteUsersSys15(getsys::Session& session, const platform::LockWait& wait);

}  // namespace putsys
