#pragma once

#include "getsys/session.h"

namespace getsys {

// TRIBBS.SYS: kind 10, location 73, up to 18 lines.
// Reads dropFilePath and fills the session record from it; failures throw RunTimeError.
void ReadTribbsSys(Session& session);

}  // namespace getsys
