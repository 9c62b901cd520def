/*
 * Fills the session from CALLINFO.BBS: the kind is set, the file is read with a size limit taken
 * from its line count, and the parser gets the bytes.
 */
#include "getsys/read_callinfo_bbs.h"

#include "getsys/callinfo_bbs_format.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

void ReadCallinfoBbs(Session& session) {
  constexpr int16_t at = platform::location::kCallinfoBbsReader;
  SessionRecord& r = session.record;
  r.dropFileKind = kCallinfoBbs;
  const DropFileBytes read = ReadSessionDropFile(session, MostBytesOf(kCallinfoBbsLines), at);
  ParseCallinfoBbs(read.bytes, read.file, r);
}

}  // namespace getsys
