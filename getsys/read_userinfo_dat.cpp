/*
 * Lays the values of USERINFO.DAT over a session that DOOR.SYS has already filled, and changes the
 * kind from DOOR.SYS's to its own.
 */
#include "getsys/read_userinfo_dat.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/userinfo_dat_format.h"
#include "platform/locations.h"

namespace getsys {

void ReadUserinfoDat(Session& session) {
  constexpr int16_t at = platform::location::kUserinfoDatReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kUserinfoDat;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kUserinfoDatLines), at);
  ParseUserinfoDat(read.bytes, read.file, r);
}

}  // namespace getsys
