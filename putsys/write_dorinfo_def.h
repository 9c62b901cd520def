#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DORINFOx.DEF.
// Failures throw RunTimeError.
void WriteDorinfoDef(getsys::Session& session);

}  // namespace putsys
