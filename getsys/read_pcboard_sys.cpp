#include "getsys/read_pcboard_sys.h"

#include "getsys/find_pcboard_dat.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record_file.h"
#include "getsys/pcboard_sys_format.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

void ReadPcboardSys(Session& session, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  record.dropFileKind = kPcboardSys;
  ParsePcboardSys(ReadFixedRecord(session.io.paths, record.dropFilePath, pcboard_sys::kRecordLength,
                                  1, platform::location::kPcboardSysReader,
                                  platform::location::kPcboardSysReader, wait),
                  record.dropFilePath, record);
  // No connect speed: the BBS wrote no caller; end at once, nothing is written back.
  if (record.connectSpeed.empty()) throw platform::ProgramExit{0};
  FindPcboardDat(session, wait);
  ReadPcbUserRecord(session, wait);
}

}  // namespace getsys
