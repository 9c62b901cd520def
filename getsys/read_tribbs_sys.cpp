/*
 * Fills the session from TRIBBS.SYS: sets the kind, reads within a limit based on its line count,
 * parses, then takes the logon time from the clock.
 */
#include "getsys/read_tribbs_sys.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/tribbs_sys_format.h"
#include "platform/locations.h"

namespace getsys {

void ReadTribbsSys(Session& session) {
  constexpr int16_t at = platform::location::kTribbsSysReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kTribbsSys;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kTribbsSysLines), at);
  ParseTribbsSys(read.bytes, read.file, r);
  LogonTimeFromClock(session, at);
}

}  // namespace getsys
