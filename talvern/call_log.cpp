/*
 * Builds the header that marks a call in the log, a caller line between two rules of 77 tildes,
 * and adds it with a single append that waits for the file's lock as the session's lock wait says.
 */
#include "talvern/call_log.h"

#include "display/session_lock_wait.h"
#include "platform/clock.h"
#include "platform/dos/append_record.h"
#include "platform/locations.h"
#include "talvern/list_text.h"
#include "talvern/print_zones.h"

namespace talvern {

std::string CallerLine(const std::string& userName, const std::string& date,
                       const std::string& time) {
  std::string line = "User: " + ListedName(userName);
  NextPrintZone(line);
  line += "Date: " + date;
  NextPrintZone(line);
  line += "Time: " + time;
  return line;
}

void AppendCallLogHeader(getsys::Session& session) {
  // Date and time come from one reading, so a call logged around midnight cannot pair the old date
  // with the new time.
  const platform::WallTime now = session.io.clock.Now();
  const std::string separator(77, '~');
  const std::string record =
      separator + "\r\n" +
      CallerLine(session.record.userName, platform::DateText(now), platform::TimeText(now)) +
      "\r\n" + separator + "\r\n";
  platform::AppendRecord(session.io.paths, "TALVERN.LOG", record, platform::location::kCallLog,
                         display::SessionLockWait(session));
}

}  // namespace talvern
