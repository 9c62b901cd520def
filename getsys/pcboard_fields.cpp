/*
 * Copies the caller's data out of two kept record images, pcboardSysImage and pcbUserImage, into
 * the session record. The order matters: CopyPcboardSysFields sets the userRecordNumber by which
 * ReadPcbUserRecord picks its record, and CopyPcbUserFields needs pcbUserImage filled. With a kind
 * other than kPcboardSys, the fields guarded by `all` keep the values they had.
 */
#include "getsys/pcboard_fields.h"

#include <string>

#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"
#include "getsys/pcboard_record_file.h"
#include "getsys/pcboard_sys_format.h"
#include "platform/locations.h"

namespace getsys {

std::string PcboardSysBesideUsersSys(std::string_view usersSysPath) {
  constexpr size_t kUsersSysName = 9;  // "USERS.SYS"
  // A path shorter than the name keeps nothing, so the result is plain "PCBOARD.SYS".
  size_t keep = usersSysPath.size() >= kUsersSysName ? usersSysPath.size() - kUsersSysName : 0;
  return std::string(usersSysPath.substr(0, keep)) + "PCBOARD.SYS";
}

bool CopyPcboardSysSpeeds(SessionRecord& record) {
  const std::string& image = record.pcboardSysImage;
  record.connectSpeed = UpperCase(FieldTrimmed(image, pcboard_sys::kConnectSpeed));
  record.portSpeed = FieldTrimmed(image, pcboard_sys::kPortSpeed);
  // Both speeds are stored even when this is false, so the caller has to test the result before
  // going on.
  return !record.connectSpeed.empty();
}

void CopyPcboardSysFields(SessionRecord& record, int16_t kind) {
  using namespace pcboard_sys;
  const std::string& image = record.pcboardSysImage;
  const bool all = kind == kPcboardSys;
  record.displayOn = FieldFlag2(image, kDisplayOn);
  record.printerOn = FieldFlag2(image, kPrinterOn);
  record.pageBell = FieldFlag2(image, kPageBell);
  record.callerAlarm = FieldFlag2(image, kCallerAlarm);
  record.sysopFlag = FieldTrimmed(image, kSysopFlag);
  // The sign changes here: the file's "-1" becomes 1, while the other two-character flags stay -1.
  record.errorCorrected = FieldFlag2(image, kErrorCorrected) == -1 ? 1 : 0;
  // Just a capital "Y" turns graphics on; a blank or another letter is stored as "N" and 0.
  bool graphics = FieldText(image, kGraphics) == "Y";
  record.graphicsText = graphics ? "Y" : "N";
  record.ansiGraphics = graphics ? -1 : 0;
  record.nodeChatStatus = FieldText(image, kNodeChat);
  record.userRecordNumber = FieldInt16(image, kUserRecordNumber);
  // Record 1 of the user file is taken as the sysop. This sets 0 as well, so it overwrites an
  // earlier value.
  record.isSysop = record.userRecordNumber == 1 ? 1 : 0;
  record.firstName = FieldTrimmed(image, kFirstName);
  if (all) record.password = FieldTrimmed(image, kPassword);
  record.logonMinute = FieldInt16(image, kLogonMinute);
  if (all) record.minutesUsed = FieldInt16(image, kMinutesUsed);
  record.logonTimeText = FieldText(image, kLogonTime);
  record.timeLimit = FieldInt16(image, kTimeLimit);
  // The field counts units of 1024 bytes, so 100 becomes 102400, too large for 16 bits. The
  // largest field value, 32767, still fits the 32-bit result.
  record.downloadLimitBytes = int32_t{FieldInt16(image, kDownloadLimitK)} * 1024;
  record.currentConference = FieldText(image, kConference);
  if (all) record.languageExt = FieldText(image, kLanguage);
  if (all) record.userName = FieldTrimmed(image, kUserName);
  record.minutesAtStart = FieldInt16(image, kMinutesLeft);
  record.nodeNumber = FieldByte(image, kNodeNumber);
  // One ASCII digit; anything else reads as 0.
  record.commPort =
      NumberToInt16(FieldText(image, kCommPort), platform::location::kPcboardSysReader);
}

void ReadPcbUserRecord(Session& session, const platform::LockWait& wait) {
  // pcbUsersPath and userRecordNumber must both be set by now; they choose the file and the
  // record.
  SessionRecord& record = session.record;
  ParsePcbUserRecord(ReadFixedRecord(session.io.paths, record.pcbUsersPath, pcb_user::kRecordLength,
                                     record.userRecordNumber, platform::location::kUserFileReadOpen,
                                     platform::location::kUserFileRead, wait),
                     record);
}

void CopyPcbUserFields(SessionRecord& record, int16_t kind) {
  using namespace pcb_user;
  const std::string& image = record.pcbUserImage;
  const bool all = kind == kPcboardSys;
  if (all) {
    record.userCity = FieldTrimmed(image, kCity);
    record.dataPhone = FieldTrimmed(image, kDataPhone);
    record.homePhone = FieldTrimmed(image, kHomePhone);
  }
  // Turned from "940315" into "03-15-94". A blank field trims to nothing and gives "--". The
  // new-files and expiration dates below stay as the file has them.
  record.lastDateOn = DateFromYymmdd(FieldTrimmed(image, kLastDateOn));
  if (all) {
    record.expertMode = FieldText(image, kExpertMode);
    record.defaultProtocol = FieldText(image, kProtocol);
  }
  record.lastNewFilesDate = FieldText(image, kLastNewFilesDate);
  if (all) {
    record.securityLevel = FieldByte(image, kSecurityLevel);
    record.timesOn = FieldInt16(image, kTimesOn);
    record.pageLength = FieldByte(image, kPageLength);
    record.totalUploads = FieldInt16(image, kUploads);
    record.totalDownloads = FieldInt16(image, kDownloads);
    record.userComment = FieldText(image, kComment);
    record.elapsedTimeOn = FieldInt16(image, kElapsedTimeOn);
  }
  record.expirationDate = FieldText(image, kExpirationDate);
}

}  // namespace getsys
