/*
 * Writes the caller's user record, then the PCBOARD.SYS beside USERS.SYS, and USERS.SYS itself
 * last, in the layout its version calls for. These are separate writes: a throw in one skips the
 * later ones but does not undo the earlier.
 */
#include "putsys/write_users_sys.h"

#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "platform/locations.h"
#include "putsys/pcboard_write_back.h"

namespace putsys {

void WriteUsersSys(getsys::Session& session, const platform::LockWait& wait) {
  getsys::SessionRecord& record = session.record;
  WritePcbUserRecord(session, wait);
  WritePcboardSysRecord(session, getsys::PcboardSysBesideUsersSys(record.dropFilePath),
                        getsys::kUsersSys, wait);
  // Versions from kVersion15 up take the other layout, and the return keeps the older one from
  // being written as well.
  if (record.usersSysVersion >= getsys::users_sys::kVersion15) {
    WriteUsersSys15(session, wait);
    return;
  }
  WriteUsersSysRecord(session, getsys::users_sys::kRecordLength,
                      {platform::location::kUsersSysWriteFields,
                       platform::location::kUsersSysWriteOpen, platform::location::kUsersSysWrite},
                      wait);
}

void WriteUsersSys15(getsys::Session& session, const platform::LockWait& wait) {
  WriteUsersSysRecord(
      session, getsys::users_sys::kRecordLength15,
      {platform::location::kUsersSys15WriteFields, platform::location::kUsersSys15WriteOpen,
       platform::location::kUsersSys15Write},
      wait);
}

}  // namespace putsys
