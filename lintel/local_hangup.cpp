#include "lintel/local_hangup.h"

#include "lintel/end_session.h"
#include "platform/line/serial_line.h"

namespace lintel {

void ArmLocalHangupEnd(getsys::Session& session) {
  // The closed line reports the hang-up signals through the same latch as a remote line.
  session.carrierLossHandler = [&session] { EndSession(session, "Y"); };
  session.io.line.EnableCarrierNotification(true);
}

}  // namespace lintel
