#include "putsys/write_pcboard_sys.h"

#include "display/error_trap.h"
#include "putsys/pcboard_write_back.h"

namespace putsys {

void WritePcboardSys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    WritePcbUserRecord(session);
    WritePcboardSysRecord(session, session.record.dropFilePath, getsys::kPcboardSys);
  });
}

}  // namespace putsys
