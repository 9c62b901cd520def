#include "getsys/read_gtuser_bbs.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/gtuser_bbs_format.h"
#include "platform/clock.h"
#include "platform/locations.h"

namespace getsys {

// Port and node were set from the door's configuration before this runs.
void ReadGtuserBbs(Session& session) {
  constexpr int16_t at = platform::location::kGtuserBbsReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kGtuserBbs;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(1), at);
  ParseGtuserBbs(read.bytes, read.file, r);
  // Less what the caller has already spent since logging on (the BBS does not run a call
  // across midnight).
  const int spent = platform::MinutesOfDay(session.io.clock.Now()) - r.logonMinute;
  r.minutesAtStart = RoundToInt16(static_cast<double>(r.minutesAtStart) - spent, at);
}

}  // namespace getsys
