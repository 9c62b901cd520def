#include "putsys/pcboard_write_back.h"

#include <string>

#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"
#include "getsys/pcboard_record_file.h"
#include "platform/clock.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "putsys/day_number.h"

namespace putsys {

namespace {

using getsys::SessionRecord;

// A writer runs only after its reader kept the image; without one it would blank the
// caller's record, so it stops instead.
void RequireImage(const std::string& image, int recordLength, int16_t location) {
  if (image.size() != static_cast<size_t>(recordLength)) {
    throw platform::RunTimeError{platform::kIllegalFunctionCall, location};
  }
}

std::string_view Part(std::string_view text, size_t position, size_t count) {
  return position < text.size() ? text.substr(position, count) : std::string_view();
}

// "MM-DD-YY" back into "YYMMDD".
std::string YymmddOf(std::string_view date) {
  std::string yymmdd(date.size() >= 2 ? date.substr(date.size() - 2) : date);
  yymmdd += Part(date, 0, 2);
  yymmdd += Part(date, 3, 2);
  return yymmdd;
}

}  // namespace

std::string BuildPcbUserRecord(const SessionRecord& record) {
  using namespace getsys::pcb_user;
  const int16_t at = platform::location::kUserFileWriteFields;
  std::string image = record.pcbUserImage;
  RequireImage(image, kRecordLength, at);
  getsys::SetFieldText(image, kCity, record.userCity);
  getsys::SetFieldText(image, kDataPhone, record.dataPhone);
  getsys::SetFieldText(image, kHomePhone, record.homePhone);
  getsys::SetFieldText(image, kLastDateOn, YymmddOf(record.lastDateOn));
  getsys::SetFieldText(image, kExpertMode, record.expertMode);
  getsys::SetFieldText(image, kProtocol, record.defaultProtocol);
  getsys::SetFieldText(image, kLastNewFilesDate, record.lastNewFilesDate);
  getsys::SetFieldByte(image, kSecurityLevel, record.securityLevel, at);
  getsys::SetFieldInt16(image, kTimesOn, record.timesOn);
  getsys::SetFieldByte(image, kPageLength, record.pageLength, at);
  getsys::SetFieldInt16(image, kUploads, record.totalUploads);
  getsys::SetFieldInt16(image, kDownloads, record.totalDownloads);
  getsys::SetFieldText(image, kComment, record.userComment);
  getsys::SetFieldText(image, kExpirationDate, record.expirationDate);
  return image;
}

void WritePcbUserRecord(getsys::Session& session, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  std::string image = BuildPcbUserRecord(record);
  getsys::WriteFixedRecord(session.io.paths, record.pcbUsersPath, getsys::pcb_user::kRecordLength,
                           record.userRecordNumber, image, platform::location::kUserFileWriteOpen,
                           platform::location::kUserFileWrite, wait);
  record.pcbUserImage = std::move(image);
}

std::string BuildPcboardSysRecord(const SessionRecord& record, int16_t kind) {
  using namespace getsys::pcboard_sys;
  const int16_t at = platform::location::kPcboardSysWriteFields;
  std::string image = record.pcboardSysImage;
  RequireImage(image, kRecordLength, at);
  getsys::SetFieldFlag2(image, kDisplayOn, record.displayOn);
  getsys::SetFieldFlag2(image, kPrinterOn, record.printerOn);
  getsys::SetFieldFlag2(image, kPageBell, record.pageBell);
  getsys::SetFieldFlag2(image, kCallerAlarm, record.callerAlarm);
  getsys::SetFieldText(image, kSysopFlag, record.sysopFlag);
  getsys::SetFieldText(image, kGraphics, record.graphicsText);
  getsys::SetFieldText(image, kNodeChat, record.nodeChatStatus);
  getsys::SetFieldInt16(image, kMinutesUsed, record.minutesUsed);
  // The file holds the limit in kilobytes.
  getsys::SetFieldInt16(image, kDownloadLimitK,
                        getsys::RoundToInt16(record.downloadLimitBytes / 1024, at));
  if (kind == getsys::kPcboardSys) {
    getsys::SetFieldText(image, kLanguage, getsys::TrimBlanks(record.languageExt));
  }
  getsys::SetFieldInt16(image, kMinutesLeft, record.minutesLeft);
  return image;
}

std::string BuildPcboardSys(const SessionRecord& record) {
  return BuildPcboardSysRecord(record, getsys::kPcboardSys);
}

void WritePcboardSysRecord(getsys::Session& session, std::string_view path, int16_t kind,
                           const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  std::string image = BuildPcboardSysRecord(record, kind);
  getsys::WriteFixedRecord(session.io.paths, path, getsys::pcboard_sys::kRecordLength, 1, image,
                           platform::location::kPcboardSysWriteOpen,
                           platform::location::kPcboardSysWrite, wait,
                           getsys::RecordLock::WholeFile);
  record.pcboardSysImage = std::move(image);
}

std::string BuildUsersSysRecord(const SessionRecord& record, int recordLength,
                                int16_t fieldsLocation, std::string_view timeOfDay) {
  using namespace getsys::users_sys;
  const int16_t at = fieldsLocation;
  std::string image = record.usersSysImage;
  RequireImage(image, recordLength, at);
  getsys::SetFieldByte(image, kUpdated, 1, at);
  getsys::SetFieldText(image, kLastTimeOn, std::string(timeOfDay.substr(0, 5)) + " ");
  getsys::SetFieldText(image, kProtocol, record.defaultProtocol);
  getsys::SetFieldInt16(image, kSecurityLevel, record.securityLevel);
  getsys::SetFieldByte(image, kPageLength, record.pageLength, at);
  getsys::SetFieldInt16(image, kUploads, record.totalUploads);
  getsys::SetFieldInt16(image, kDownloads, record.totalDownloads);
  getsys::SetFieldInt32(image, kDailyDownloadBytes, record.dailyDownloadBytes);
  // Only the sysop's time changes are added; the minutes in the door the BBS counts itself.
  getsys::SetFieldInt16(image, kElapsedTimeOn,
                        getsys::RoundToInt16(record.elapsedTimeOn + record.sysopTimeAdjust, at));
  getsys::SetFieldInt16(image, kExpirationDay, DayNumberOfYymmdd(record.expirationDate, at));
  getsys::SetFieldInt16(image, kLastConference, record.lastConference);
  getsys::SetFieldInt32(image, kDownloadBytes, record.totalDownloadBytes);
  getsys::SetFieldInt32(image, kUploadBytes, record.totalUploadBytes);
  getsys::SetFieldByte(image, kDeleteFlag, record.deleteFlag, at);
  getsys::SetFieldInt32(image, kMessagesRead, record.messagesRead);
  getsys::SetFieldInt32(image, kMessagesLeft, record.messagesLeft);
  if (recordLength == kRecordLength15) getsys::SetFieldText(image, kAlias, record.aliasName);
  return image;
}

void WriteUsersSysRecord(getsys::Session& session, int recordLength,
                         const UsersSysLocations& locations, const platform::LockWait& wait) {
  SessionRecord& record = session.record;
  std::string image = BuildUsersSysRecord(record, recordLength, locations.fields,
                                          platform::TimeText(session.io.clock.Now()));
  getsys::WriteFixedRecord(session.io.paths, record.dropFilePath, recordLength, 1, image,
                           locations.open, locations.write, wait);
  record.usersSysImage = std::move(image);
}

}  // namespace putsys
