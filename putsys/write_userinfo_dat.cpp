/*
 * Builds the complete USERINFO.DAT contents from the session record, then replaces the file at the
 * session's drop-file path with them.
 */
#include "putsys/write_userinfo_dat.h"

#include "getsys/userinfo_dat_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteUserinfoDat(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildUserinfoDat(session.record),
                  platform::location::kUserinfoDatWriter);
}

}  // namespace putsys
