/*
 * Fills the session of a PCBOARD.SYS caller in one chain, run inside the error trap: the
 * PCBOARD.SYS record, then PCBOARD.DAT, then the caller's record in the user file.
 */
#include "getsys/read_pcboard_sys.h"

#include "display/error_trap.h"
#include "display/session_lock_wait.h"
#include "getsys/find_pcboard_dat.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record_file.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

void ReadPcboardSys(Session& session) {
  display::WithErrorTrap(session, [&] {
    SessionRecord& record = session.record;
    record.dropFileKind = kPcboardSys;
    record.pcboardSysImage =
        ReadFixedRecord(session.io.paths, record.dropFilePath, pcboard_sys::kRecordLength, 1,
                        platform::location::kPcboardSysReader,
                        platform::location::kPcboardSysReader, display::SessionLockWait(session));
    // No connect speed: the BBS wrote no caller; end at once, nothing is written back.
    if (!CopyPcboardSysSpeeds(record)) throw platform::ProgramExit{0};
    // These fields go in before PCBOARD.DAT is looked at, as its sysop line counts only when
    // PCBOARD.SYS set no flag. PCBOARD.DAT in turn names the user file read next.
    CopyPcboardSysFields(record, kPcboardSys);
    FindPcboardDat(session);
    ReadPcbUserRecord(session);
    CopyPcbUserFields(record, kPcboardSys);
  });
}

}  // namespace getsys
