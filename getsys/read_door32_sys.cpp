/*
 * Fills the session from DOOR32.SYS: sets the kind, reads the file up to its size limit, parses
 * it, then takes the logon time from the clock.
 */
#include "getsys/read_door32_sys.h"

#include "getsys/door32_sys_format.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

void ReadDoor32Sys(Session& session) {
  constexpr int16_t at = platform::location::kDoor32SysReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kDoor32Sys;
  const DropFileBytes read = ReadSessionDropFile(session, kDoor32SysTooLong, at);
  ParseDoor32Sys(read.bytes, read.file, r);
  LogonTimeFromClock(session, at);
}

}  // namespace getsys
