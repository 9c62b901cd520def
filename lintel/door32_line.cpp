/*
 * Takes the caller's line from a DOOR32.SYS record and hands its descriptor and telnet flag to the
 * serial line, or reports what is wrong with the file. SetUpDoor32Line signals a bad descriptor by
 * throwing, while ReportDoor32Fault shows, logs and reports a fault itself and does not return.
 */
#include "lintel/door32_line.h"

#include <optional>
#include <string>

#include "display/report_run_time_error.h"
#include "display/wait_seconds.h"
#include "getsys/door32_sys_format.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/line/descriptor.h"
#include "platform/line/serial_line.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace lintel {

void SetUpDoor32Line(getsys::Session& session) {
  const std::optional<getsys::Door32Line> line = getsys::Door32LineOf(session.record);
  // A record that gives no such line leaves the serial line untouched.
  if (!line) return;
  const bool overridden = !session.io.environment.GetOrEmpty("LINTEL_COM1").empty();
  // Only a descriptor the BBS passed, never one the door opened for itself, and one that can
  // be a line: a file or directory a library opened before the door started is none.
  const platform::InheritedDescriptors* inherited = session.io.inherited;
  // With a list of inherited descriptors, membership decides; without one, being open at this
  // moment has to serve as the test.
  const bool passed = inherited != nullptr ? inherited->Contains(line->descriptor)
                                           : platform::IsOpenDescriptor(line->descriptor);
  if (!overridden && (!passed || !platform::CanBeALine(line->descriptor))) {
    throw platform::RunTimeError{platform::kBadFileNumber, platform::location::kDoor32HandleClosed};
  }
  session.io.line.SetDropFileLine({line->descriptor, line->telnet});
}

void ReportDoor32Fault(getsys::Session& session, std::string_view message, int16_t code,
                       int16_t location) {
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  console.SetColour(12, 0);
  console.SetCursor(19, 1);
  console.Print("DOOR32.SYS: " + std::string(message));
  // Logged before the wait, and with the drop file's path, which the screen line leaves out.
  platform::LogMessage(
      session.io.log, platform::LogLevel::kError,
      "DOOR32.SYS: " + std::string(message) + " (" + session.record.dropFilePath + ")");
  display::WaitSecondsOrKey(session, 4);
  display::ReportRunTimeError(session, code, location,
                              session.io.paths.ShownName(session.record.dropFilePath));
}

}  // namespace lintel
