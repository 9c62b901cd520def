#include "putsys/write_users_sys.h"

#include "display/error_trap.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "platform/locations.h"
#include "putsys/pcboard_write_back.h"

namespace putsys {

void WriteUsersSys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    getsys::SessionRecord& record = session.record;
    WritePcbUserRecord(session);
    WritePcboardSysRecord(session, getsys::PcboardSysBesideUsersSys(record.dropFilePath),
                          getsys::kUsersSys);
    if (record.usersSysVersion >= getsys::users_sys::kVersion15) {
      WriteUsersSys15(session);
      return;
    }
    WriteUsersSysRecord(
        session, getsys::users_sys::kRecordLength,
        {platform::location::kUsersSysWriteFields, platform::location::kUsersSysWriteOpen,
         platform::location::kUsersSysWrite});
  });
}

void WriteUsersSys15(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    WriteUsersSysRecord(
        session, getsys::users_sys::kRecordLength15,
        {platform::location::kUsersSys15WriteFields, platform::location::kUsersSys15WriteOpen,
         platform::location::kUsersSys15Write});
  });
}

}  // namespace putsys
