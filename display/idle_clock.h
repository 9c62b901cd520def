#pragma once

#include "getsys/session.h"

namespace display {

// The keyboard time-out counts the caller's idleness, not the door's own work: it starts
// again when a wait, a screen send or a program the door runs ends, as on every key.
void RestartIdleClock(getsys::Session& session);

}  // namespace display
