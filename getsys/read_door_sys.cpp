#include "getsys/read_door_sys.h"

#include "getsys/door_sys_format.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

void ReadDoorSys(Session& session) {
  constexpr int16_t at = platform::location::kDoorSysReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kDoorSys;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kDoorSysLines), at);
  ParseDoorSys(read.bytes, read.file, r);
  // A BBS that does not write line 44 gets the time the door started as the logon time.
  if (r.logonTimeText.empty()) LogonTimeFromClock(session, at);
}

}  // namespace getsys
