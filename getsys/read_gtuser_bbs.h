#pragma once

#include "getsys/session.h"

namespace getsys {

// GTUSER.BBS: kind 9, location 45, one line.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadGtuserBbs(Session& session);

}  // namespace getsys
