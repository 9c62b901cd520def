#pragma once

#include "getsys/session.h"

namespace getsys {

// CALLINFO.BBS: kind 4, location 20, up to 36 lines.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadCallinfoBbs(Session& session);

}  // namespace getsys
