#include "getsys/read_users_sys.h"

#include <string>
#include <string_view>

#include "display/error_trap.h"
#include "display/session_lock_wait.h"
#include "display/wait_seconds.h"
#include "getsys/drop_file_helpers.h"
#include "getsys/find_pcboard_dat.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"
#include "getsys/pcboard_record_file.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

// Reads record 1 of PCBOARD.SYS into the kept image. A file too short for it is not a run-time
// error: the sysop gets the BBS's message for four seconds and the door ends.
void ReadPcboardSysBeside(Session& session) {
  SessionRecord& record = session.record;
  platform::DosFile file = platform::DosFile::Open(
      session.io.paths, PcboardSysBesideUsersSys(record.dropFilePath), platform::FileMode::Binary,
      platform::location::kUsersPcboardSysReadOpen);
  file.ReadFromServer(display::SessionLockWait(session), file.HostPath(),
                      platform::location::kUsersPcboardSysRead);
  if (file.Length() < pcboard_sys::kRecordLength) {
    file.Close(platform::location::kUsersPcboardSysRead);
    session.io.console.Bell();
    session.io.console.Print("Error reading PCBOARD.SYS");
    platform::LogMessage(
        session.io.log, platform::LogLevel::kError,
        "Error reading PCBOARD.SYS (" + file.HostPath() + ": shorter than one record)");
    session.io.console.NewLine();
    session.io.console.Paint();
    display::WaitSecondsOrKey(session, 4);
    throw platform::ProgramExit{0};
  }
  record.pcboardSysImage =
      file.ReadAt(1, pcboard_sys::kRecordLength, platform::location::kUsersPcboardSysRead);
  file.Close(platform::location::kUsersPcboardSysRead);
}

// The fields of the first 258 bytes, the same in both layouts.
void CopyUsersSysFields(SessionRecord& record) {
  using namespace users_sys;
  const std::string& image = record.usersSysImage;
  record.userName = FieldNulsBlanked(image, kName);
  record.userCity = FieldNulsBlanked(image, kCity);
  record.password = FieldNulsBlanked(image, kPassword);
  record.dataPhone = FieldTrimmed(image, kDataPhone);
  record.homePhone = FieldTrimmed(image, kHomePhone);
  record.expertMode = FieldByte(image, kExpertMode) == 1 ? "Y" : "N";
  record.defaultProtocol = FieldText(image, kProtocol);
  record.securityLevel = FieldInt16(image, kSecurityLevel);
  record.timesOn = FieldInt16(image, kTimesOn);
  record.pageLength = FieldByte(image, kPageLength);
  record.totalUploads = FieldInt16(image, kUploads);
  record.totalDownloads = FieldInt16(image, kDownloads);
  record.dailyDownloadBytes = FieldInt32(image, kDailyDownloadBytes);
  record.userComment = FieldNulsBlanked(image, kComment);
  record.elapsedTimeOn = FieldInt16(image, kElapsedTimeOn);
  record.lastConference = FieldInt16(image, kLastConference);
  record.totalDownloadBytes = FieldInt32(image, kDownloadBytes);
  record.totalUploadBytes = FieldInt32(image, kUploadBytes);
  record.deleteFlag = FieldByte(image, kDeleteFlag);
  record.messagesRead = FieldInt32(image, kMessagesRead);
  record.messagesLeft = FieldInt32(image, kMessagesLeft);
}

// The alias field is scanned over its 26 positions while the text shortens under it: each
// NUL found becomes a blank and the text is trimmed right away, as the alias was always read.
std::string AliasOf(std::string alias) {
  for (size_t position = 0; position < users_sys::kAlias.width; ++position) {
    if (position < alias.size() && alias[position] == '\0') {
      alias[position] = ' ';
      alias = TrimBlanks(alias);
    }
  }
  return alias;
}

}  // namespace

void ReadUsersSys(Session& session) {
  display::WithErrorTrap(session, [&] {
    SessionRecord& record = session.record;
    record.dropFileKind = kUsersSys;
    ReadPcboardSysBeside(session);
    if (!CopyPcboardSysSpeeds(record)) throw platform::ProgramExit{0};
    CopyPcboardSysFields(record, kUsersSys);
    FindPcboardDat(session);
    ReadPcbUserRecord(session);
    CopyPcbUserFields(record, kUsersSys);
    record.usersSysImage =
        ReadFixedRecord(session.io.paths, record.dropFilePath, users_sys::kRecordLength, 1,
                        platform::location::kUsersSysReadOpen, platform::location::kUsersSysRead,
                        display::SessionLockWait(session));
    record.usersSysVersion = FieldInt16(record.usersSysImage, users_sys::kVersion);
    if (record.usersSysVersion >= users_sys::kVersion15) {
      ReadUsersSys15(session);
      return;
    }
    CopyUsersSysFields(record);
  });
}

void ReadUsersSys15(Session& session) {
  display::WithErrorTrap(session, [&] {
    SessionRecord& record = session.record;
    record.usersSysImage =
        ReadFixedRecord(session.io.paths, record.dropFilePath, users_sys::kRecordLength15, 1,
                        platform::location::kUsersSys15ReadOpen,
                        platform::location::kUsersSys15Read, display::SessionLockWait(session));
    record.usersSysVersion = FieldInt16(record.usersSysImage, users_sys::kVersion);
    CopyUsersSysFields(record);
    if (FieldText(record.usersSysImage, users_sys::kAliasFlag) == "0") {
      record.aliasName.clear();
    } else {
      record.aliasName = AliasOf(FieldText(record.usersSysImage, users_sys::kAlias));
    }
  });
}

}  // namespace getsys
