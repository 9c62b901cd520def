#pragma once

#include "getsys/session.h"

namespace display {

// Recomputes minutesUsed and minutesLeft from the clock and, when the display is on, draws
// the status display on rows 24-25 of the local screen.
void DrawStatusLine(getsys::Session& session);

// Swaps the status display for the key-help display and back.
void ToggleHelpLine(getsys::Session& session);

}  // namespace display
