#pragma once

#include "getsys/session.h"

namespace getsys {

// DOOR.SYS: kind 3, location 30, up to 52 lines.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadDoorSys(Session& session);

}  // namespace getsys
