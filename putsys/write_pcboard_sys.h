#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into PCBOARD.SYS and the caller's record of the PCBoard user file, in
// place. Failures are reported and end the program.
void WritePcboardSys(getsys::Session& session);

}  // namespace putsys
