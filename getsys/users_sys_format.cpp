/*
 * Reads the caller's fields out of the fixed-position USERS.SYS record and later writes the
 * changeable ones back. The parser keeps the raw bytes in the session record, and the builder
 * overlays fields on a copy of them, so whatever it does not set returns as it was read. The alias
 * exists in the longer layout only: the parser goes by the header version, the builder by the
 * record length it is given.
 */
#include "getsys/users_sys_format.h"

#include <string>

#include "getsys/day_number.h"
#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"

namespace getsys {

namespace {

// The fields of the first 258 bytes, the same in both layouts.
void CopyUsersSysFields(SessionRecord& record) {
  using namespace users_sys;
  const std::string& image = record.usersSysImage;
  record.userName = FieldNulsBlanked(image, kName);
  record.userCity = FieldNulsBlanked(image, kCity);
  record.password = FieldNulsBlanked(image, kPassword);
  record.dataPhone = FieldTrimmed(image, kDataPhone);
  record.homePhone = FieldTrimmed(image, kHomePhone);
  // Any byte other than 1 counts as "N".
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
  // The bound is the full field width while trimming can shorten the text, so the size is tested
  // again at each position; without that test the index could run past the end.
  for (size_t position = 0; position < users_sys::kAlias.width; ++position) {
    if (position < alias.size() && alias[position] == '\0') {
      alias[position] = ' ';
      alias = TrimBlanks(alias);
    }
  }
  return alias;
}

}  // namespace

void ParseUsersSys(std::string_view bytes, std::string_view /*file*/, SessionRecord& record) {
  // Must come first, because the version, the fields and the alias are all read from this kept
  // copy.
  record.usersSysImage = std::string(bytes);
  record.usersSysVersion = FieldInt16(record.usersSysImage, users_sys::kVersion);
  CopyUsersSysFields(record);
  // In the older layout aliasName keeps whatever value the record already had.
  if (record.usersSysVersion < users_sys::kVersion15) return;
  // A flag of "0" means no alias: the name is cleared and the alias field is not looked at.
  if (FieldText(record.usersSysImage, users_sys::kAliasFlag) == "0") {
    record.aliasName.clear();
  } else {
    record.aliasName = AliasOf(FieldText(record.usersSysImage, users_sys::kAlias));
  }
}

std::string BuildUsersSysRecord(const SessionRecord& record, int recordLength,
                                int16_t fieldsLocation, std::string_view timeOfDay) {
  using namespace users_sys;
  const int16_t at = fieldsLocation;
  // Works on a copy, so the record's image stays as read. Name, city, password, phones and times
  // on are not set below and go back with their original bytes.
  std::string image = record.usersSysImage;
  RequireRecordImage(image, recordLength, at);
  SetFieldByte(image, kUpdated, 1, at);
  // Keeps hours and minutes and adds a blank: "14:05:33" is stored as "14:05 ".
  SetFieldText(image, kLastTimeOn, std::string(timeOfDay.substr(0, 5)) + " ");
  SetFieldText(image, kProtocol, record.defaultProtocol);
  SetFieldInt16(image, kSecurityLevel, record.securityLevel);
  SetFieldByte(image, kPageLength, record.pageLength, at);
  SetFieldInt16(image, kUploads, record.totalUploads);
  SetFieldInt16(image, kDownloads, record.totalDownloads);
  SetFieldInt32(image, kDailyDownloadBytes, record.dailyDownloadBytes);
  // Only the sysop's time changes are added; the minutes in the door the BBS counts itself.
  SetFieldInt16(image, kElapsedTimeOn,
                RoundToInt16(record.elapsedTimeOn + record.sysopTimeAdjust, at));
  // ParseUsersSys does not fill expirationDate, so the record must have it before this call.
  SetFieldInt16(image, kExpirationDay, DayNumberOfYymmdd(record.expirationDate, at));
  SetFieldInt16(image, kLastConference, record.lastConference);
  SetFieldInt32(image, kDownloadBytes, record.totalDownloadBytes);
  SetFieldInt32(image, kUploadBytes, record.totalUploadBytes);
  SetFieldByte(image, kDeleteFlag, record.deleteFlag, at);
  SetFieldInt32(image, kMessagesRead, record.messagesRead);
  SetFieldInt32(image, kMessagesLeft, record.messagesLeft);
  // Decided by recordLength rather than usersSysVersion, so the caller must pass the length that
  // fits the image.
  if (recordLength == kRecordLength15) SetFieldText(image, kAlias, record.aliasName);
  return image;
}

}  // namespace getsys
