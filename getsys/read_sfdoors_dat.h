#pragma once

#include "getsys/session.h"

namespace getsys {

// SFDOORS.DAT: kind 7, location 120, up to 33 lines.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadSfdoorsDat(Session& session);

}  // namespace getsys
