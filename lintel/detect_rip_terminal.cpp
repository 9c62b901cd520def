#include "lintel/detect_rip_terminal.h"

#include "display/carrier_watch.h"
#include "display/wait_seconds.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/session_error_trap.h"
#include "platform/line/serial_line.h"

namespace lintel {

void DetectRipTerminal(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (r.localMode != 0) {
      r.ansiDetected = -1;
      return;
    }
    platform::SerialLine& line = session.io.line;
    if (r.ripCheckEnabled != 0) {
      line.CommPurgeInput();
      r.terminalReply = "";
      line.CommSendString("\x1b[!");
      display::CheckCarrierNotification(session);
      display::WaitSeconds(session, 1);
      while (line.CommCharReady() == 1) r.terminalReply += static_cast<char>(line.CommReadChar());
      if (getsys::UpperCase(r.terminalReply).find("RIP") != std::string::npos) r.ripDetected = 1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      line.CommPurgeInput();
      line.CommSendString("\x1b[6n");
      display::CheckCarrierNotification(session);
      display::WaitSeconds(session, 2);
      while (line.CommCharReady() == 1) {
        if (line.CommReadChar() == '[') {
          r.ansiDetected = -1;
          line.CommPurgeInput();
          return;
        }
      }
    }
  });
}

}  // namespace lintel
