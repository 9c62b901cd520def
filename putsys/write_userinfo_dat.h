#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into USERINFO.DAT (with its DOOR.SYS).
// Failures throw RunTimeError.
void WriteUserinfoDat(getsys::Session& session);

}  // namespace putsys
