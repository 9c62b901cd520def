#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into CALLINFO.BBS.
// Failures throw RunTimeError.
void WriteCallinfoBbs(getsys::Session& session);

}  // namespace putsys
