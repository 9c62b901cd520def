#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into TRIBBS.SYS.
// Failures are reported and end the program.
void WriteTribbsSys(getsys::Session& session);

}  // namespace putsys
