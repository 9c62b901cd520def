#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DOOR32.SYS: every line as read, line 9 with the minutes left.
// Failures are reported and end the program.
void WriteDoor32Sys(getsys::Session& session);

}  // namespace putsys
