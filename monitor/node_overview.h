#pragma once

#include <string>

#include "platform/clock.h"

namespace monitor {

// The full-screen overview of every node in `directory` on the sysop's terminal
// `terminalFd`, refreshed every second with every door asked at once: Up/Down or a node's
// number pick a node, Enter attaches (and detaching comes back here), q leaves. Its waits and
// the time it shows come from `clock`. Returns the program's exit code.
int RunOverview(const std::string& directory, int terminalFd, const platform::Clock& clock);

// How often the overview asks the doors again.
inline constexpr int kOverviewRefreshMs = 1000;

}  // namespace monitor
