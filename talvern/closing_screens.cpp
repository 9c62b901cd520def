/*
 * Shows the closing screens for the caller's presentation and then ends the session, so control
 * does not go back to the menus. ANSI and plain callers get a notice, a goodbye and ten seconds to
 * read it; RIP callers get one screen, held by WaitForC.
 */
#include "talvern/closing_screens.h"

#include <string>

#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/end_session.h"
#include "lintel/show_text_file.h"
#include "talvern/menus.h"

namespace talvern {

void Quit(getsys::Session& session, Presentation presentation) {
  display::ClearScreen(session);
  switch (presentation) {
    case Presentation::Ansi: {
      std::string notify = "NOTIFY.DAT";
      lintel::SendScreenFile(session, notify, 1, 1);
      std::string goodbye = "GDBYE.DAT";
      lintel::SendScreenFile(session, goodbye, 0, 1);
      display::WaitSeconds(session, 10);
      break;
    }
    case Presentation::Plain: {
      std::string notify = "NOTIFYA.DAT";
      lintel::SendScreenFile(session, notify, 1, 1);
      std::string goodbye = "GDBYEA.DAT";
      lintel::ShowTextFile(session, goodbye, 0, 1);
      display::WaitSeconds(session, 10);
      break;
    }
    case Presentation::Rip: {
      std::string notify = "NOTIFYR.DAT";
      lintel::ShowTextFile(session, notify, 0, 1);
      WaitForC(session);
      break;
    }
  }
  display::ClearScreen(session);
  // Quit is declared noreturn, so this call must not return either.
  lintel::EndSession(session, "Y");
}

}  // namespace talvern
