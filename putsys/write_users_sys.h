#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into USERS.SYS (WriteUsersSys15 for the version 15 layout),
// PCBOARD.SYS and the user file, in place. Failures are reported and end the program.
void WriteUsersSys(getsys::Session& session);
void WriteUsersSys15(getsys::Session& session);

}  // namespace putsys
