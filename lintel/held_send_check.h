#pragma once

#include "getsys/session.h"

namespace lintel {

// While a send waits for a line that takes no bytes (held by the caller's XOFF, or a caller
// who stopped reading), the carrier watch, the status refresh, the keyboard time-out and the
// time limit still run about once a second, so a held line ends the call as an idle one
// does, with the write-back. The idle-time re-open does not run there (the line is in use).
// Sends made while that check itself is ending the call are not waited for again: what the
// held line does not take within a second is dropped. Set once, at start-up.
void WatchHeldSends(getsys::Session& session);

}  // namespace lintel
