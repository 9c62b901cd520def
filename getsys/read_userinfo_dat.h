#pragma once

#include "getsys/session.h"

namespace getsys {

// USERINFO.DAT: kind 8, location 75, up to 19 lines; runs after ReadDoorSys of the same directory.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadUserinfoDat(Session& session);

}  // namespace getsys
