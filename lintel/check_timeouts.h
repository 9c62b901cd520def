#pragma once

#include <cstdint>

#include "getsys/session.h"

namespace lintel {

// The checks of every wait for the caller: the keyboard time-out, the time limit and the
// idle-time re-open of the line. May end the session.
void CheckTimeouts(getsys::Session& session, int32_t& lastKeySecond);

// The keyboard time-out and the time limit alone (CheckTimeouts' first steps), for waits
// that must not close the line, such as a send to a held line. May end the session.
void CheckKeyboardAndTimeLimit(getsys::Session& session, int32_t& lastKeySecond);

// "Carrier lost ..." on the local screen, then the quiet end of the session. Never returns.
[[noreturn]] void HandleCarrierLoss(getsys::Session& session);

}  // namespace lintel
