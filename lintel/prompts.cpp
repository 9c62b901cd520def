/*
 * Shows a prompt and waits in InputLine for the answer, all under the session error trap. With
 * ANSI the prompt is drawn on row 23, then wiped, and the record's cursor position is put back, so
 * later output can go on where it stopped. Without ANSI the prompt is written as ordinary text and
 * stays.
 */
#include "lintel/prompts.h"

#include <string>

#include "display/clreol.h"
#include "display/write_text.h"
#include "lintel/input_line.h"
#include "lintel/session_error_trap.h"

namespace lintel {

void PressEnterPrompt(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (r.cursorRow == 23) display::LineBreaks(session, 1);
    const bool ansi = r.ansiDetected == -1;
    // Taken after the line break above, so the position restored later already allows for it.
    const int16_t row = r.cursorRow;
    const int16_t column = r.cursorCol;
    if (ansi) {
      display::ClrEol(session, 23, 1, 0);
      display::WriteText(session, " Press (%}ENTER}) to Continue ",
                         {.colour = 12, .row = 23, .column = 1, .centre = 1, .colourCodes = 1});
    } else {
      if (r.cursorRow < 23) display::LineBreaks(session, 1);
      // 27 blanks centre this 27-character text by hand on an 80-column line.
      display::WriteText(session, std::string(27, ' ') + " Press (ENTER) to Continue ",
                         {.colour = 15});
    }
    r.skipInputLineBreak = 1;
    InputLine(session, 80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
    if (ansi) {
      display::ClrEol(session, 23, 1, 0);
      r.cursorRow = row;
      r.cursorCol = column;
    }
  });
}

void PressEnterOrExitPrompt(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (r.cursorRow == 23) {
      display::LineBreaks(session, 1);
    } else {
      display::ClrEol(session, 23, 1, 0);
    }
    const bool ansi = r.ansiDetected == -1;
    const int16_t row = r.cursorRow;
    const int16_t column = r.cursorCol;
    if (ansi) {
      display::WriteText(session, " Press (%}ENTER}) to Continue or (%}E}) to Exit ",
                         {.colour = 12, .row = 23, .column = 1, .centre = 1, .colourCodes = 1});
    } else {
      if (r.cursorRow < 23) display::LineBreaks(session, 1);
      // 20 blanks, 40 characters and 20 columns left over: centred on 80 columns.
      display::WriteText(session, std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit",
                         {.colour = 15, .lineBreak = 1});
    }
    r.skipInputLineBreak = 1;
    // The answer stays in r.inputText, where ShowTextFile looks for E to stop paging.
    InputLine(session, 1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
    if (ansi) {
      display::ClrEol(session, 23, 1, 0);
      r.cursorRow = row;
      r.cursorCol = column;
    }
  });
}

}  // namespace lintel
