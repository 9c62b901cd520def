/*
 * Builds the complete DOOR.SYS contents from the session record, then has ReplaceDropFile swap
 * them in as one step.
 */
#include "putsys/write_door_sys.h"

#include "getsys/door_sys_format.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteDoorSys(getsys::Session& session) {
  ReplaceDropFile(session, getsys::BuildDoorSys(session.record),
                  platform::location::kDoorSysWriter);
}

}  // namespace putsys
