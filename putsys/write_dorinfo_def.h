#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DORINFOx.DEF.
// Failures are reported and end the program.
void WriteDorinfoDef(getsys::Session& session);

}  // namespace putsys
