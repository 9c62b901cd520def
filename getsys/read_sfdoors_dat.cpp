#include "getsys/read_sfdoors_dat.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/sfdoors_dat_format.h"
#include "platform/locations.h"

namespace getsys {

void ReadSfdoorsDat(Session& session) {
  constexpr int16_t at = platform::location::kSfdoorsDatReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kSfdoorsDat;
  // The file has no last-call date or logon minute: the call counts from now.
  r.lastDateOn = TodayAsShortDate(session);
  LogonTimeFromClock(session, at);
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kSfdoorsDatLines), at);
  ParseSfdoorsDat(read.bytes, read.file, r);
}

}  // namespace getsys
