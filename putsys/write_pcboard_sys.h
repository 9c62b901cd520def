#pragma once

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace putsys {

// Writes the session back into PCBOARD.SYS and the caller's record of the PCBoard user file, in
// place, waiting for another node's lock as `wait` says. Failures throw RunTimeError.
void WritePcboardSys(getsys::Session& session, const platform::LockWait& wait);

}  // namespace putsys
