#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into SFDOORS.DAT.
// Failures are reported and end the program.
void WriteSfdoorsDat(getsys::Session& session);

}  // namespace putsys
