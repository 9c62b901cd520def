#pragma once

#include "getsys/session.h"

namespace lintel {

// A local session has no line to lose, but SIGHUP and SIGTERM (a BBS or a system shutting
// down) still end it: at the next polling point, as the sysop's F8 does (the closing texts,
// the write-back where the session has a drop file, exit 0).
void ArmLocalHangupEnd(getsys::Session& session);

}  // namespace lintel
