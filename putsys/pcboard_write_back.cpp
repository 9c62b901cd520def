/*
 * Writes the session back into three fixed-record files, each step in the same order: build the
 * record in memory, write it, then move the image into the session. Because the image is stored
 * last, a write that throws leaves the previously kept image in place.
 */
#include "putsys/pcboard_write_back.h"

#include <string>

#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record_file.h"
#include "getsys/pcboard_sys_format.h"
#include "getsys/users_sys_format.h"
#include "platform/clock.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"

namespace putsys {

using getsys::SessionRecord;

void WritePcbUserRecord(getsys::Session& session, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  std::string image = getsys::BuildPcbUserRecord(record);
  // Here userRecordNumber picks the record; the other two steps write record 1.
  getsys::WriteFixedRecord(session.io.paths, record.pcbUsersPath, getsys::pcb_user::kRecordLength,
                           record.userRecordNumber, image, platform::location::kUserFileWriteOpen,
                           platform::location::kUserFileWrite, wait);
  record.pcbUserImage = std::move(image);
}

void WritePcboardSysRecord(getsys::Session& session, std::string_view path, int16_t kind,
                           const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  std::string image = getsys::BuildPcboardSysRecord(record, kind);
  // This step asks for a lock on the whole file, while the other two leave the lock kind at its
  // default.
  getsys::WriteFixedRecord(session.io.paths, path, getsys::pcboard_sys::kRecordLength, 1, image,
                           platform::location::kPcboardSysWriteOpen,
                           platform::location::kPcboardSysWrite, wait,
                           getsys::RecordLock::WholeFile);
  record.pcboardSysImage = std::move(image);
}

void WriteUsersSysRecord(getsys::Session& session, int recordLength,
                         const UsersSysLocations& locations, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  // The builder is given the clock's time as of this write, not a time kept from when the session
  // was read.
  std::string image = getsys::BuildUsersSysRecord(record, recordLength, locations.fields,
                                                  platform::TimeText(session.io.clock.Now()));
  getsys::WriteFixedRecord(session.io.paths, record.dropFilePath, recordLength, 1, image,
                           locations.open, locations.write, wait);
  record.usersSysImage = std::move(image);
}

}  // namespace putsys
