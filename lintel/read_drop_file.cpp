/*
 * Checks and reads a drop file under a trap that turns a run-time error into a report. Both entry
 * points run the check before the reader, so the reader starts only if the check returns;
 * ReadDropFile also records the format's kind first and sets up the line last.
 */
#include "lintel/read_drop_file.h"

#include <optional>
#include <string>

#include "display/report_run_time_error.h"
#include "getsys/door32_sys_format.h"
#include "lintel/check_drop_file.h"
#include "lintel/door32_line.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

template <typename Body>
void WithReaderTrap(getsys::Session& session, Body&& body) {
  try {
    body();
  } catch (const platform::RunTimeError& error) {
    // Empty for an error that is no DOOR32.SYS fault, which then gets the general report alone.
    if (const std::optional<std::string> fault =
            getsys::Door32FaultText(session.record, error.location)) {
      ReportDoor32Fault(session, *fault, error.code, error.location);
    }
    display::ReportRunTimeError(session, error.code, error.location, error.file);
  }
}

}  // namespace

void ReadDropFile(getsys::Session& session, const DropFileFormat& format) {
  WithReaderTrap(session, [&] {
    session.record.dropFileKind = format.kind;
    CheckDropFile(session, format.check, session.record.dropFilePath, format.readerLocation);
    format.read(session);
    // Comes after the read, because the reader may fill in the record's line settings; a format
    // without this step leaves the pointer null.
    if (format.setUpLine != nullptr) format.setUpLine(session);
  });
}

void RunDropFileReader(getsys::Session& session, void (*reader)(getsys::Session&),
                       DropFileCheck check, int16_t location) {
  WithReaderTrap(session, [&] {
    CheckDropFile(session, check, session.record.dropFilePath, location);
    reader(session);
  });
}

}  // namespace lintel
