#pragma once

#include "getsys/session.h"

namespace getsys {

// USERINFO.DAT: kind 8, location 75, up to 19 lines; runs after ReadDoorSys of the same directory.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadUserinfoDat(Session& session);

}  // namespace getsys
