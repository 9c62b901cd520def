#pragma once

#include <cstdint>

#include "getsys/session.h"

namespace display {

// Waits `seconds` PC seconds of 18 ticks; the carrier watch runs at every wake-up. The idle
// clock starts again when the wait ends.
void WaitSeconds(getsys::Session& session, int16_t seconds);
// The same wait, ended early by a key on the local keyboard (the key is consumed).
void WaitSecondsOrKey(getsys::Session& session, int16_t seconds);

}  // namespace display
