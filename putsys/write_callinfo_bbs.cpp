/*
 * Builds the complete CALLINFO.BBS contents from the session record before ReplaceDropFile runs,
 * so a failed build leaves the old file alone.
 */
#include "putsys/write_callinfo_bbs.h"

#include "getsys/callinfo_bbs_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteCallinfoBbs(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildCallinfoBbs(session.record),
                  platform::location::kCallinfoBbsWriter);
}

}  // namespace putsys
