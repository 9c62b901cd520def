#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DOOR.SYS (BuildDoorSys). Failures throw RunTimeError.
void WriteDoorSys(getsys::Session& session);

}  // namespace putsys
