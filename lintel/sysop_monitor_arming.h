#pragma once

#include "getsys/session.h"

namespace lintel {

// Opens the node to lintel-monitor once the session knows its node and caller; a refused
// monitor directory leaves a one-line notice on the local screen and the call goes on.
void ArmSysopMonitor(getsys::Session& session);

// The drop file's name by its kind, for the monitor's listing ("" when none was read).
const char* DropFileKindName(int16_t kind);

}  // namespace lintel
