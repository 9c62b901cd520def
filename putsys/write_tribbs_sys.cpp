/*
 * Builds the complete TRIBBS.SYS contents in memory, then replaces the session's drop file under
 * this writer's error location.
 */
#include "putsys/write_tribbs_sys.h"

#include "getsys/tribbs_sys_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteTribbsSys(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildTribbsSys(session.record),
                  platform::location::kTribbsSysWriter);
}

}  // namespace putsys
