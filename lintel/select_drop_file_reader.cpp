/*
 * Matches the drop-file path against the format table and passes the format found to ReadDropFile.
 * A path with no match ends the program with a message on the local screen and in the log. A
 * format whose port and node come from the configuration gets them into the record before the
 * reader starts.
 */
#include "lintel/select_drop_file_reader.h"

#include "display/wait_seconds.h"
#include "lintel/drop_file_formats.h"
#include "lintel/read_drop_file.h"
#include "platform/console/local_console.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// Writes to the local console and the log only, as no drop file has been read yet. The log text
// adds the configuration file's name and the path it gave, which the screen does not show.
[[noreturn]] void ConfigurationError(getsys::Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.Bell();
  console.SetColour(15, 0);
  console.NewLine();
  console.Print("Configuration error!  You must specify the path to one of the following:");
  console.NewLine();
  console.Print("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
  console.NewLine();
  console.Print("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS");
  console.NewLine();
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "Configuration error!  You must specify the path to one of the following: "
                       "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT, "
                       "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS (" +
                           session.record.configFileName + " names \"" +
                           session.record.dropFilePath + "\")");
  display::WaitSeconds(session, 3);
  throw platform::ProgramExit{0};
}

}  // namespace

void SelectDropFileReader(getsys::Session& session,
                          const std::function<void()>& readGtuserConfigLines) {
  const DropFileFormat* format = DropFileFormatOfPath(session.record.dropFilePath);
  // Does not return, so format is not null below.
  if (format == nullptr) ConfigurationError(session);
  if (format->portAndNodeFromConfiguration) {
    // Calling an empty std::function would throw, so it is skipped; the minimums below still
    // apply.
    if (readGtuserConfigLines) readGtuserConfigLines();
    // Whatever the configuration gave (or when it had no such lines), port and node are at
    // least 1.
    getsys::SessionRecord& record = session.record;
    // 0 or a negative number becomes 1; 3 stays 3.
    if (record.commPort < 1) record.commPort = 1;
    if (record.nodeNumber < 1) record.nodeNumber = 1;
  }
  ReadDropFile(session, *format);
}

}  // namespace lintel
