/*
 * Builds the complete DORINFOx.DEF contents before touching the disk, then replaces the session's
 * drop file with them in one step.
 */
#include "putsys/write_dorinfo_def.h"

#include "getsys/dorinfo_def_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteDorinfoDef(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildDorinfoDef(session.record),
                  platform::location::kDorinfoDefWriter);
}

}  // namespace putsys
