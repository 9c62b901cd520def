/*
 * Builds the complete DOOR32.SYS contents first, then replaces the old file, reporting a failed
 * replacement under this writer's location.
 */
#include "putsys/write_door32_sys.h"

#include "getsys/door32_sys_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteDoor32Sys(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildDoor32Sys(session.record),
                  platform::location::kDoor32SysWriter);
}

}  // namespace putsys
