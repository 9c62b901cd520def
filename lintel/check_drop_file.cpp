/*
 * Tests a drop file before a reader sees it, either for being there or also for starting with a
 * line of text. The overload taking a DropFileCheck picks the test, and the text check begins with
 * the existence check. Returning means the file passed: each failure ends in DropFileUnreadable,
 * which shows and logs the error, waits and reports it without coming back.
 */
#include "lintel/check_drop_file.h"

#include <algorithm>

#include "display/file_exists.h"
#include "display/report_run_time_error.h"
#include "display/wait_seconds.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace lintel {

namespace {

// How much of the file's start the text check looks at: a first line longer than this is
// the reader's own error.
constexpr size_t kLookedAt = 32767;
constexpr char kEndOfFile = '\x1a';

[[noreturn]] void DropFileUnreadable(getsys::Session& session, std::string_view path,
                                     int16_t locationId, std::string_view why) {
  // The status display is not drawn yet at this point, so the whole local screen is cleared.
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  console.SetColour(12, 0);
  console.SetCursor(19, 20);
  console.Print("Error reading System File!!");
  platform::LogMessage(
      session.io.log, platform::LogLevel::kError,
      "Error reading System File!! (" + std::string(path) + std::string(why) + ")");
  display::WaitSecondsOrKey(session, 4);
  display::ReportRunTimeError(session, platform::kFileNotFound, locationId,
                              session.io.paths.ShownName(path));
}

}  // namespace

bool StartsWithTextLine(std::string_view bytes) {
  if (bytes.empty() || bytes.front() == kEndOfFile) return false;
  for (char c : bytes) {
    // These three bytes are themselves below 32, so they must be tested before the control-byte
    // rule. "AB" followed by a line end passes whatever comes later, while "A" followed by a NUL
    // fails.
    if (c == '\r' || c == '\n' || c == kEndOfFile) return true;
    if (static_cast<unsigned char>(c) < 32 && c != '\t') return false;
  }
  // No line end turned up in the bytes given, as with a short file or a very long first line; that
  // still counts as text.
  return true;
}

void CheckDropFile(getsys::Session& session, std::string_view path, int16_t locationId) {
  if (!path.empty() && display::FileExists(session, path) != 0) return;
  DropFileUnreadable(session, path, locationId, "");
}

void CheckTextDropFile(getsys::Session& session, std::string_view path, int16_t locationId) {
  CheckDropFile(session, path, locationId);
  platform::DosFile file =
      platform::DosFile::Open(session.io.paths, path, platform::FileMode::Binary, locationId);
  // A negative length would become a huge size_t, so it is raised to 0 first.
  const auto length = static_cast<size_t>(std::max<int64_t>(file.Length(), 0));
  const std::string start =
      length == 0 ? std::string() : file.ReadAt(1, std::min(length, kLookedAt), locationId);
  // Closed before the verdict, because DropFileUnreadable does not return.
  file.Close(locationId);
  if (!StartsWithTextLine(start)) {
    DropFileUnreadable(session, path, locationId, length == 0 ? ": empty" : ": not text");
  }
}

void CheckDropFile(getsys::Session& session, DropFileCheck check, std::string_view path,
                   int16_t locationId) {
  switch (check) {
    case DropFileCheck::kNone:
      return;
    case DropFileCheck::kExists:
      CheckDropFile(session, path, locationId);
      return;
    case DropFileCheck::kText:
      CheckTextDropFile(session, path, locationId);
      return;
  }
}

}  // namespace lintel
