#pragma once

#include "getsys/session.h"

namespace getsys {

// PCBOARD.SYS (128-byte record) with PCBOARD.DAT and the user file: kind 1, location 50.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadPcboardSys(Session& session);

}  // namespace getsys
