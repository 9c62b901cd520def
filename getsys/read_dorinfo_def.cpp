/*
 * Fills the session from a DORINFO file: sets the kind, reads within a limit based on its line
 * count, parses, then takes the logon time from the clock.
 */
#include "getsys/read_dorinfo_def.h"

#include "getsys/dorinfo_def_format.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

void ReadDorinfoDef(Session& session) {
  constexpr int16_t at = platform::location::kDorinfoDefReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kDorinfoDef;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kDorinfoDefLines), at);
  ParseDorinfoDef(read.bytes, read.file, r);
  LogonTimeFromClock(session, at);
}

}  // namespace getsys
