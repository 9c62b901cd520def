#include "display/carrier_watch.h"

#include "platform/line/serial_line.h"

namespace display {

void CheckCarrierNotification(getsys::Session& session) {
  platform::SerialLine& line = session.io.line;
  if (!line.CarrierLossPending() || !session.carrierLossHandler) return;
  // Once: the handler ends the call, and what it sends must not raise it again.
  line.EnableCarrierNotification(false);
  auto handler = session.carrierLossHandler;
  handler();
}

}  // namespace display
