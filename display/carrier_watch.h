#pragma once

#include "getsys/session.h"

namespace display {

// A polling point: when the line has raised the carrier-loss notification and it is
// enabled, disables it and runs the session's handler (which ends the call).
void CheckCarrierNotification(getsys::Session& session);

}  // namespace display
