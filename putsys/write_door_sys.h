#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DOOR.SYS (32, 33 or 52 lines).
// Failures are reported and end the program.
void WriteDoorSys(getsys::Session& session);

}  // namespace putsys
