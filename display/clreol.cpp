#include "display/clreol.h"

#include "display/carrier_watch.h"
#include "display/error_trap.h"
#include "display/write_text.h"
#include "platform/console/local_console.h"
#include "platform/line/serial_line.h"

namespace display {

void ClrEol(getsys::Session& session, int16_t row, int16_t column, int16_t background) {
  WithErrorTrap(session, [&] {
    if (row < 1 || row > 23 || column < 1 || column > 80) return;
    getsys::SessionRecord& r = session.record;
    const std::string sequence = AnsiColourSequence(session, 15, background) + "\x1b[0K";
    if (r.displayOn == -1) {
      session.io.console.SetCursor(row, column);
      session.io.console.WriteConsole(sequence + "\r\n");
    }
    if (r.localMode == 0) {
      // The caller's cursor goes to (row, column) first; the erase goes out whatever the
      // terminal is, callers test ansiDetected where it matters.
      WriteText(session, "", {.colour = 0, .row = row, .column = column});
      session.io.line.CommSendString(sequence);
      CheckCarrierNotification(session);
    }
    WriteText(session, "", {.colour = 0, .row = r.cursorRow, .column = r.cursorCol});
    session.io.console.SetCursor(r.cursorRow, r.cursorCol);
  });
}

}  // namespace display
