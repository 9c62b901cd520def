#include "lintel/sysop_shell.h"

#include <string>

#include "display/scrsave.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "lintel/kit_clock.h"
#include "lintel/node_activity.h"
#include "lintel/prompts.h"
#include "lintel/session_error_trap.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "platform/monitor/sysop_monitor.h"

namespace lintel {

void SysopShell(getsys::Session& session) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    platform::LocalConsole& console = session.io.console;
    const NodeActivityScope activity(session, platform::NodeActivity::kShell);
    platform::ScreenImage saved{};
    display::ScrSave(session, saved, 0, 1);
    const int16_t row = r.cursorRow;
    const int16_t column = r.cursorCol;
    const std::string line = r.inputText;

    display::LineBreaks(session, 1);
    display::WriteText(session, "Sysop has exited to DOS ...", {.colour = 12, .lineBreak = 1});
    display::LineBreaks(session, 1);
    console.SetTextWindow(1, 25);
    console.ClearAll();

    // The door does nothing else meanwhile: no carrier watch, no status line, no time-out.
    // F5 from an attached monitor runs the shell on a terminal the monitor relays.
    platform::SysopMonitor* monitor = session.io.monitor;
    const int status = monitor != nullptr && monitor->ShellIsTheMonitors()
                           ? monitor->RunShell(session.io.environment, session.io.commands.Waits())
                           : session.io.commands.RunInteractiveShell(console);
    if (status < 0) {
      // The shell could not be started: leave its message up long enough to be read.
      display::WaitSecondsOrKey(session, 3);
    }

    console.ClearAll();
    console.SetTextWindow(1, 23);
    r.lastKeySecond = SecondsSinceMidnight(session);
    display::ClearScreen(session);
    display::LineBreaks(session, 2);
    display::WriteText(session, "I'm back. Thanks for waiting!",
                       {.colour = 11, .lineBreak = 1, .centre = 1});
    PressEnterPrompt(session);
    display::RestoreScreen(session, saved);
    r.cursorRow = row;
    r.cursorCol = column;
    display::WriteText(session, "", {.colour = 15, .row = r.cursorRow, .column = r.cursorCol});
    r.inputText = line;
  });
}

}  // namespace lintel
