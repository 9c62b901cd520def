#pragma once

#include "getsys/session.h"

namespace getsys {

// TRIBBS.SYS: kind 10, location 73, up to 18 lines.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadTribbsSys(Session& session);

}  // namespace getsys
