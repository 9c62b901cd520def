#pragma once

#include "getsys/session.h"

namespace getsys {

// SFDOORS.DAT: kind 7, location 120, up to 33 lines.
// Fills the session record from dropFilePath; failures are reported and end the program.
void ReadSfdoorsDat(Session& session);

}  // namespace getsys
