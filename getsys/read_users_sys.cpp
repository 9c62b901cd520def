/*
 * Fills the session of a USERS.SYS caller from several files in a fixed order: the PCBOARD.SYS
 * beside it, PCBOARD.DAT, the user file, and USERS.SYS itself last. The version in the USERS.SYS
 * header decides whether the record is read again at the version 15 length. All reads share the
 * caller's lock wait.
 */
#include "getsys/read_users_sys.h"

#include "getsys/find_pcboard_dat.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"
#include "getsys/pcboard_record_file.h"
#include "getsys/pcboard_sys_format.h"
#include "getsys/users_sys_format.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

// Record 1 of the PCBOARD.SYS beside USERS.SYS; a file too short for it is PcboardSysTooShort.
std::string ReadPcboardSysBeside(Session& session, const platform::LockWait& wait) {
  platform::DosFile file = platform::DosFile::Open(
      session.io.paths, PcboardSysBesideUsersSys(session.record.dropFilePath),
      platform::FileMode::Binary, platform::location::kUsersPcboardSysReadOpen);
  file.ReadFromServer(wait, file.HostPath(), platform::location::kUsersPcboardSysRead);
  // The length is tested before the read, so a short file ends as PcboardSysTooShort and not as
  // the run-time error a short read could give.
  if (file.Length() < pcboard_sys::kRecordLength) {
    file.Close(platform::location::kUsersPcboardSysRead);
    throw PcboardSysTooShort{file.HostPath()};
  }
  std::string image =
      file.ReadAt(1, pcboard_sys::kRecordLength, platform::location::kUsersPcboardSysRead);
  file.Close(platform::location::kUsersPcboardSysRead);
  return image;
}

}  // namespace

void ReadUsersSys(Session& session, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  // Set before the parse, because ParsePcboardSys chooses the fields to copy by this kind.
  record.dropFileKind = kUsersSys;
  ParsePcboardSys(ReadPcboardSysBeside(session, wait), record.dropFilePath, record);
  // ParsePcboardSys returns nothing, so the missing caller shows only in the empty speed. The
  // program ends here before the other files are opened.
  if (record.connectSpeed.empty()) throw platform::ProgramExit{0};
  FindPcboardDat(session, wait);
  ReadPcbUserRecord(session, wait);
  const std::string image = ReadFixedRecord(
      session.io.paths, record.dropFilePath, users_sys::kRecordLength, 1,
      platform::location::kUsersSysReadOpen, platform::location::kUsersSysRead, wait);
  // The first image was read at the older record length and serves only for the version test here;
  // a header of 1500 or more has the file read again from its start at its own length.
  if (FieldInt16(image, users_sys::kVersion) >= users_sys::kVersion15) {
    ReadUsersSys15(session, wait);
    return;
  }
  ParseUsersSys(image, record.dropFilePath, record);
}

// Relies on ReadUsersSys having set the kind and read the PCBoard files; it adds only the
// USERS.SYS fields.
void ReadUsersSys15(Session& session, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  ParseUsersSys(ReadFixedRecord(session.io.paths, record.dropFilePath, users_sys::kRecordLength15,
                                1, platform::location::kUsersSys15ReadOpen,
                                platform::location::kUsersSys15Read, wait),
                record.dropFilePath, record);
}

}  // namespace getsys
