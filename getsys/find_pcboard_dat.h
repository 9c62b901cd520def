#pragma once

#include "getsys/session.h"

namespace platform {
struct LockWait;
}

namespace getsys {

// Sets pcbDatPath (PCBDAT, else beside the drop file) and reads the PCBoard values of
// PCBOARD.DAT (the user file's path, the sysop flag) into the record. The file is read as its
// server has it, waiting for another node's lock as `wait` says. Failures throw RunTimeError.
void FindPcboardDat(Session& session, const platform::LockWait& wait);

}  // namespace getsys
