#include "lintel/end_session.h"

#include <cmath>
#include <string>

#include "display/attributes.h"
#include "display/big_text.h"
#include "display/error_trap.h"
#include "display/wait_seconds.h"
#include "display/write_text.h"
#include "getsys/drop_file_helpers.h"
#include "lintel/drop_file_formats.h"
#include "lintel/node_activity.h"
#include "lintel/session_error_trap.h"
#include "platform/console/local_console.h"
#include "platform/line/serial_line.h"
#include "platform/message_log.h"
#include "platform/monitor/sysop_monitor.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// A closing line: centred by the writer for an ANSI caller, otherwise after the blanks that
// centre `plainText` (the text without its codes), a half going to the even neighbour.
void WriteClosingLine(getsys::Session& session, const std::string& text,
                      const std::string& plainText, int16_t colour, int16_t lineBreak) {
  if (session.record.ansiDetected == -1) {
    display::WriteText(session, text,
                       {.colour = colour, .lineBreak = lineBreak, .centre = 1, .colourCodes = 1});
    return;
  }
  double length = static_cast<double>(std::min<size_t>(plainText.size(), 78));
  auto blanks = static_cast<size_t>(std::nearbyint((80.0 - length) / 2.0));
  display::WriteText(session, std::string(blanks, ' ') + text,
                     {.colour = colour, .lineBreak = lineBreak, .colourCodes = 1});
}

void ClosingTexts(getsys::Session& session) {
  const getsys::SessionRecord& r = session.record;
  display::LineBreaks(session, 1);
  WriteClosingLine(session, "Thank you for using ^" + r.doorName + "^",
                   "Thank you for using " + r.doorName, 14, 1);
  display::LineBreaks(session, 1);
  const std::string bbs = getsys::TrimBlanks(r.bbsProgramName);
  WriteClosingLine(session, "Please wait while |" + bbs + "| reloads.",
                   "Please wait while " + bbs + " reloads.", 11, 0);
  display::WriteText(session, " ", {.colour = 15, .lineBreak = 1});
}

void WriteBackErrorScreen(getsys::Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.Bell();
  console.ClearAll();
  display::BigText(session, "ERROR!", "#", 8, 20, display::MakeAttribute(31, 4));
  console.SetCursor(20, 20);
  console.SetColour(15, 0);
  console.Print("Error writing System File!!");
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "Error writing System File!! (no writer for drop-file kind " +
                           std::to_string(session.record.dropFileKind) + ", " +
                           session.record.dropFilePath + ")");
  display::WaitSeconds(session, 4);
}

// Kind 5 is a code of the record that no reader sets; like GTUSER.BBS, nothing goes back.
constexpr int16_t kKindWithoutWriter = 5;

void WriteBack(getsys::Session& session) {
  const int16_t kind = session.record.dropFileKind;
  if (kind == kKindWithoutWriter) return;
  const DropFileFormat* format = DropFileFormatOfKind(kind);
  if (format == nullptr) {
    WriteBackErrorScreen(session);
  } else if (format->write != nullptr) {
    // The writer's failure is reported as it stands, without the session trap's clearing.
    display::WithErrorTrap(session, [&] { format->write(session); });
  }
}

}  // namespace

void EndSession(getsys::Session& session, std::string_view mode) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    SetNodeActivity(session, platform::NodeActivity::kEnding);
    if (session.commandLine.find("LOCAL") != std::string::npos) {
      platform::LocalConsole& console = session.io.console;
      console.NewLine();
      console.Print("Returning you to DOS");
      console.NewLine();
    } else {
      if (getsys::UpperCase(mode) == "Y") ClosingTexts(session);
      WriteBack(session);
    }
    if (r.localMode == 0 && session.io.line.IsOpen()) {
      session.io.line.EnableCarrierNotification(false);
      session.io.line.CommClose();
    }
    session.io.console.Paint();
  });
  // The node is gone from the monitor's listing before the BBS takes over again.
  if (session.io.monitor != nullptr) session.io.monitor->Disarm();
  throw platform::ProgramExit{0};
}

}  // namespace lintel
