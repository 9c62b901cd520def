/*
 * Shows the opening screens for the chosen presentation and provides the text writer that the
 * door's other screens use too. The banner clears the screen, shows the detection and loading
 * lines, holds them for three seconds, then clears again for the credit and name lines. It ends
 * with a pause whose form depends on the presentation.
 */
#include "talvern/banner.h"

#include <string>

#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/prompts.h"
#include "lintel/show_text_file.h"

namespace talvern {

void WriteDoorText(getsys::Session& session, const std::string& text, int16_t colour,
                   int16_t background, int16_t blink, int16_t row) {
  // Column 30 is passed as the original did; centring ignores it.
  display::WriteText(session, text,
                     {.colour = colour,
                      .background = background,
                      .blink = blink,
                      .bell = 1,
                      .row = row,
                      .column = 30,
                      .lineBreak = 1,
                      .centre = 1});
}

void ShowBanner(getsys::Session& session, Presentation presentation) {
  display::ClearScreen(session);
  switch (presentation) {
    case Presentation::Rip: {
      std::string clear = "CLEARIT.RIP";
      lintel::ShowTextFile(session, clear, 0, 1);
      WriteDoorText(session, "  RIP DETECTED....", 15, 1, 1, 11);
      WriteDoorText(session, " LOADING TALVERN..", 15, 1, 1, 13);
      break;
    }
    case Presentation::Ansi:
      WriteDoorText(session, "  RIP NOT DETECTED..", 15, 1, 1, 2);
      WriteDoorText(session, "  LOADING TALVERN...", 15, 1, 1, 5);
      break;
    case Presentation::Plain:
      WriteDoorText(session, "RIP NOT DETECTED...", 15, 1, 1, 2);
      WriteDoorText(session, "LOADING TALVERN....", 15, 1, 1, 5);
      break;
  }
  display::WaitSeconds(session, 3);
  display::ClearScreen(session);
  if (presentation == Presentation::Ansi) display::ClearScreen(session);
  WriteDoorText(session, kCreditLine, 10, 0, 0, 8);
  // Plain callers get colour 11 for the name line; RIP and ANSI callers get 9.
  WriteDoorText(session, NameLine(), presentation == Presentation::Plain ? 11 : 9, 0, 0, 9);
  // RIP callers move on by themselves after five seconds; the others get the Enter prompt.
  if (presentation == Presentation::Rip) {
    display::WaitSeconds(session, 5);
  } else {
    lintel::PressEnterPrompt(session);
  }
}

}  // namespace talvern
