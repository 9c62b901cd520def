#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into CALLINFO.BBS.
// Failures are reported and end the program.
void WriteCallinfoBbs(getsys::Session& session);

}  // namespace putsys
