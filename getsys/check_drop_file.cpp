/*
 * Lets a drop file that is there pass silently. For a missing one it shows the failure on the
 * local console, logs it with the path, pauses, and then reports a run-time error.
 */
#include "getsys/check_drop_file.h"

#include "display/file_exists.h"
#include "display/report_run_time_error.h"
#include "display/wait_seconds.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_path.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace getsys {

void CheckDropFile(Session& session, std::string_view path, int16_t locationId) {
  // An empty path counts as missing without asking FileExists.
  if (!path.empty() && display::FileExists(session, path) != 0) return;
  // The status display is not drawn yet at this point, so the whole local screen is cleared.
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  console.SetColour(12, 0);
  console.SetCursor(19, 20);
  console.Print("Error reading System File!!");
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "Error reading System File!! (" + std::string(path) + ")");
  // The pause comes before the report, so the message can be read first.
  display::WaitSecondsOrKey(session, 4);
  display::ReportRunTimeError(session, platform::kFileNotFound, locationId,
                              session.io.paths.ShownName(path));
}

}  // namespace getsys
