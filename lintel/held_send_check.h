#pragma once

#include "getsys/session.h"

namespace lintel {

// While a send waits for a line that takes no bytes (held by the caller's XOFF, or a caller
// who stopped reading), the status refresh, the keyboard time-out and the time limit still
// run about once a second, so a held line ends the call as an idle one does, with the
// write-back. A line that took bytes since the last look is not held: the idle clock starts
// again there. The carrier watch is the line's own there: a lost carrier or a hang-up signal
// ends the send, and the next polling point handles it. The idle-time re-open does not run
// there (the line is in use).
// Sends made while that check itself is ending the call are not waited for again: what the
// held line does not take within a second is dropped. Set once, at start-up.
void WatchHeldSends(getsys::Session& session);

}  // namespace lintel
