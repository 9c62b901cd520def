#include "lintel/open_line.h"

#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/check_timeouts.h"
#include "lintel/end_session.h"
#include "platform/line/serial_line.h"

namespace lintel {

void OpenCallerLine(getsys::Session& session) {
  getsys::SessionRecord& r = session.record;
  platform::SerialLine& line = session.io.line;
  if (r.useFossil == 1) {
    line.CommOpen(r.commPort, r.fossilStatus, 0, 0, 0, 3, 1);
    if (r.fossilStatus != platform::kFossilSignature) {
      display::ClearScreen(session);
      display::WriteText(
          session, "Fossil driver not initialized!",
          {.colour = 12, .blink = 1, .row = 10, .column = 1, .lineBreak = 1, .centre = 1});
      display::WaitSeconds(session, 5);
      EndSession(session, "Y");
    }
  } else {
    int16_t irq = r.irqNumber;
    line.CommOpen(r.commPort, irq, 0, 0, 0, 3, 0);
  }
}

void ArmCarrierNotification(getsys::Session& session) {
  session.carrierLossHandler = [&session] { HandleCarrierLoss(session); };
  session.io.line.EnableCarrierNotification(true);
}

}  // namespace lintel
