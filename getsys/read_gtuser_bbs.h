#pragma once

#include "getsys/session.h"

namespace getsys {

// GTUSER.BBS: kind 9, location 45, one line.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadGtuserBbs(Session& session);

}  // namespace getsys
