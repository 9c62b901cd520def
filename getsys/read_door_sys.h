#pragma once

#include "getsys/session.h"

namespace getsys {

// DOOR.SYS: kind 3, location 30. Reads dropFilePath and fills the session record from it
// (ParseDoorSys); a file without a logon time gets the clock's. Failures throw RunTimeError.
void ReadDoorSys(Session& session);

}  // namespace getsys
