#pragma once

#include "getsys/session.h"

namespace getsys {

// DORINFOx.DEF: kind 6, location 40, up to 13 lines.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadDorinfoDef(Session& session);

}  // namespace getsys
