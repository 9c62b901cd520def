#pragma once

#include "getsys/session.h"

namespace getsys {

// PCBOARD.SYS (128-byte record) with PCBOARD.DAT and the user file: kind 1, location 50.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadPcboardSys(Session& session);

}  // namespace getsys
