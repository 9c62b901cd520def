#pragma once

#include "getsys/session.h"

namespace lintel {

// Asks the caller's terminal whether it speaks RIP (ESC "[!") and ANSI (ESC "[6n", at most
// twice); sets ripDetected and ansiDetected from the answers.
void DetectRipTerminal(getsys::Session& session);

}  // namespace lintel
