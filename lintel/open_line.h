#pragma once

#include "getsys/session.h"

namespace lintel {

// Opens the caller's line as the start-up does: in FOSSIL mode with the driver check (a line
// that does not answer shows "Fossil driver not initialized!" and ends the session), in
// direct mode with the IRQ.
void OpenCallerLine(getsys::Session& session);

// Arms the carrier-loss notification with HandleCarrierLoss as its handler.
void ArmCarrierNotification(getsys::Session& session);

}  // namespace lintel
