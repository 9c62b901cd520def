#pragma once

#include <string>

#include "monitor/door_link.h"

namespace monitor {

// Attached to one node: its local screen live on this terminal, this terminal's keys as its
// local keyboard (unless `watchOnly`), Ctrl-] to leave. `terminalFd` is the sysop's terminal
// (read and written). Returns the program's exit code; `farewell` says how it ended.
int RunAttached(DoorLink& link, int terminalFd, bool watchOnly, std::string& farewell);

// The detach key: Ctrl-].
inline constexpr char kDetachKey = '\x1d';

}  // namespace monitor
