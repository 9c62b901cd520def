/*
 * Updates the user file first and PCBOARD.SYS second, so a failure in the first leaves PCBOARD.SYS
 * unwritten.
 */
#include "putsys/write_pcboard_sys.h"

#include "putsys/pcboard_write_back.h"

namespace putsys {

void WritePcboardSys(getsys::Session& session, const platform::LockWait& wait) {
  WritePcbUserRecord(session, wait);
  WritePcboardSysRecord(session, session.record.dropFilePath, getsys::kPcboardSys, wait);
}

}  // namespace putsys
