/*
 * Builds the complete SFDOORS.DAT contents from the session record, then replaces the old file,
 * which stays whole if the build throws.
 */
#include "putsys/write_sfdoors_dat.h"

#include "getsys/sfdoors_dat_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteSfdoorsDat(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildSfdoorsDat(session.record),
                  platform::location::kSfdoorsDatWriter);
}

}  // namespace putsys
