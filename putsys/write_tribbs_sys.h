#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into TRIBBS.SYS.
// Failures throw RunTimeError.
void WriteTribbsSys(getsys::Session& session);

}  // namespace putsys
