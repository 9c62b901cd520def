#pragma once

#include "getsys/session.h"

namespace getsys {

// DORINFOx.DEF: kind 6, location 40, up to 13 lines.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadDorinfoDef(Session& session);

}  // namespace getsys
