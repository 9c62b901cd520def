#pragma once

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace getsys {

// PCBOARD.SYS (128-byte record) with PCBOARD.DAT and the user file: kind 1, location 50.
// Fills the session record from dropFilePath; each shared file is read as its server has it,
// waiting for another node's lock as `wait` says. Failures throw RunTimeError.
void ReadPcboardSys(Session& session, const platform::LockWait& wait);

}  // namespace getsys
