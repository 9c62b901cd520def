#pragma once

#include "getsys/session.h"

namespace getsys {

// CALLINFO.BBS: kind 4, location 20, up to 36 lines.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadCallinfoBbs(Session& session);

}  // namespace getsys
