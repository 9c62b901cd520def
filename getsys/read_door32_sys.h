#pragma once

#include "getsys/session.h"

namespace getsys {

// DOOR32.SYS: kind 11, location 32. Reads dropFilePath and fills the session record from it
// (ParseDoor32Sys), the logon time from the clock. The line it names is the kit's to set up.
// Failures throw RunTimeError.
void ReadDoor32Sys(Session& session);

}  // namespace getsys
