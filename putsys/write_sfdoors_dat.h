#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into SFDOORS.DAT.
// Failures throw RunTimeError.
void WriteSfdoorsDat(getsys::Session& session);

}  // namespace putsys
