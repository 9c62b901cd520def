/*
 * Runs the sysop's chat as an interruption of whatever the session was doing. The screen, cursor
 * position, displayOn and typed input are saved first, input is then read until it equals escChar,
 * and the saved state is put back at the end. The minutes spent are taken off sysopTimeAdjust.
 */
#include "lintel/sysop_chat.h"

#include <string>

#include "display/scrsave.h"
#include "display/status_line.h"
#include "display/write_text.h"
#include "lintel/input_line.h"
#include "lintel/node_activity.h"
#include "lintel/prompts.h"
#include "lintel/session_error_trap.h"
#include "platform/clock.h"
#include "platform/console/local_console.h"

namespace lintel {

namespace {

std::string ClockMinuteText(const getsys::Session& session) {
  return platform::TimeText(session.io.clock.Now()).substr(0, 5);
}

}  // namespace

void SysopChat(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    platform::LocalConsole& console = session.io.console;
    const NodeActivityScope activity(session, platform::NodeActivity::kChat);
    const int16_t displayWas = r.displayOn;
    // The chat needs the local display on even if it was off; displayWas brings the earlier
    // setting back afterwards.
    r.displayOn = -1;
    platform::ScreenImage saved{};
    display::ScrSave(session, saved, 0, 1);
    const int16_t row = r.cursorRow;
    const int16_t column = r.cursorCol;
    const std::string line = r.inputText;

    display::ClearScreen(session);
    display::WriteText(session, "Sysop CHAT active at " + ClockMinuteText(session),
                       {.colour = 15, .row = r.cursorRow, .column = r.cursorCol, .lineBreak = 1});
    const int startMinute = platform::MinutesOfDay(session.io.clock.Now());
    r.chatActive = 1;
    r.cursorRow = 3;
    r.cursorCol = 1;
    console.SetCursor(r.cursorRow, r.cursorCol);
    while (r.inputText != r.escChar) {
      InputLine(session, 0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
      console.SetCursor(r.cursorRow, r.cursorCol);
    }
    r.inputText = "";
    display::LineBreaks(session, 2);
    display::WriteText(session, "Sysop CHAT ended at " + ClockMinuteText(session),
                       {.colour = 15, .row = r.cursorRow, .column = r.cursorCol, .lineBreak = 1});

    int chatMinutes = platform::MinutesOfDay(session.io.clock.Now()) - startMinute;
    // From minute 1435 to minute 5 gives -1430, so 10 minutes, and a sysopTimeAdjust of 0 becomes
    // -10.
    if (chatMinutes < 0) chatMinutes += 1440;
    r.sysopTimeAdjust = static_cast<int16_t>(r.sysopTimeAdjust - chatMinutes);
    display::DrawStatusLine(session);
    r.chatActive = 0;
    r.displayOn = displayWas;
    // With the display off again, the chat text would otherwise stay on the local screen, so all
    // 25 rows are cleared.
    if (r.displayOn == 0) {
      console.SetColour(7, 0);
      console.SetTextWindow(1, 25);
      console.ClearAll();
    }
    PressEnterPrompt(session);
    display::RestoreScreen(session, saved);
    r.cursorRow = row;
    r.cursorCol = column;
    display::WriteText(session, "", {.colour = 15, .row = r.cursorRow, .column = r.cursorCol});
    // Put back last, because the prompt above reads its answer into the same field.
    r.inputText = line;
  });
}

}  // namespace lintel
