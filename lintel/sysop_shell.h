#pragma once

#include "getsys/session.h"

namespace lintel {

// F5: the sysop's shell on the local terminal while the caller waits; the minutes count as
// used, the keyboard time-out starts anew, and the interrupted screen and line come back.
void SysopShell(getsys::Session& session);

}  // namespace lintel
