#include "getsys/sfdoors_dat_format.h"

#include <cstdio>

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {

// Seconds since midnight as hours ":" minutes, each without a leading zero (9:5).
std::string HoursAndMinutes(int32_t seconds) {
  return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60);
}

// Line 16 is held in sixtieths of the unit the BBS wrote it in (the reader multiplied the
// line by 60). It goes back in the BBS's own unit: a whole number when the held value is a
// multiple of 60 (the usual case), otherwise the shortest decimal that the reader turns into
// the same held value again, so a value nobody changed reads back unchanged.
std::string Line16Text(int32_t held, int16_t location) {
  if (held % 60 == 0) return PlainNumber(held / 60);
  // Two decimals always suffice: their error, times 60, stays below a half.
  for (int decimals = 1; decimals <= 3; ++decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, held / 60.0);
    if (RoundToInt32(LeadingNumber(text) * 60, location) == held) {
      std::string result(text);
      result.erase(result.find_last_not_of('0') + 1);
      return result;
    }
  }
  return PlainNumber(held / 60);
}

}  // namespace

void ParseSfdoorsDat(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kSfdoorsDatReader;
  // The date and the logon minute are the reader's: the call counts from now.
  r.displayOn = -1;
  r.timesOn = 1;
  const DropFileLines lines = SplitDropFileLines(bytes, file, kSfdoorsDatLines, at, r.dropFileText);

  r.userRecordNumber = lines.Int16(1, at);
  r.userName = lines.Line(2);
  r.password = lines.Line(3);
  r.firstName = lines.Line(4);
  r.connectSpeed = LeadingNumber(lines.Line(5)) == 0 ? std::string("LOCAL") : lines.Line(5);
  r.commPort = lines.Int16(6, at);
  r.minutesAtStart = lines.Int16(7, at);
  r.sfDoorsLine8 = lines.Int32(8, at);
  r.sfDoorsLine9 = lines.Line(9);
  r.sfDoorsAnsiText = lines.Line(10);
  if (UpperCase(r.sfDoorsAnsiText) == "TRUE") {
    r.ansiDetected = -1;
    r.ansiGraphics = -1;
  }
  r.securityLevel = lines.Int32(11, at);
  r.totalUploads = lines.Int32(12, at);
  r.totalDownloads = lines.Int32(13, at);
  r.timeLimit = lines.Int16(14, at);
  r.sfDoorsLogonSeconds = lines.Int32(15, at);
  r.logonTimeText = HoursAndMinutes(r.sfDoorsLogonSeconds);  // logonMinute keeps the clock's
  // Held in sixtieths of the line's own unit; the writer divides by 60 again.
  r.sfDoorsLine16 = RoundToInt32(LeadingNumber(lines.Line(16)) * 60, at);
  r.sfDoorsLine17 = lines.Line(17);
  r.sfDoorsLine18 = lines.Line(18);
  r.sfDoorsLine19 = lines.Line(19);
  r.sfDoorsLine20 = lines.Line(20);
  if (UpperCase(lines.Line(21)) == "TRUE") r.errorCorrected = 1;
  r.sfDoorsLine22 = lines.Line(22);
  r.sfDoorsLine23 = lines.Line(23);
  r.nodeNumber = lines.Int16(24, at);
  r.sfDoorsLine25 = lines.Int32(25, at);
  r.filesDownloadedToday = lines.Int32(26, at);
  r.maxDailyDownloadK = lines.Int32(27, at);
  r.dailyDownloadK = lines.Int32(28, at);
  r.totalUploadK = lines.Int32(29, at);
  r.totalDownloadK = lines.Int32(30, at);
  r.homePhone = lines.Line(31);
  r.userCity = lines.Line(32);
  if (!lines.Line(33).empty()) r.trailingLine = lines.Line(33);
}

std::string BuildSfdoorsDat(const SessionRecord& r) {
  constexpr int16_t at = platform::location::kSfdoorsDatWriter;
  TextDropFile file;
  file.Add(PlainNumber(r.userRecordNumber));
  file.Add(r.userName);
  file.Add(r.password);
  file.Add(r.firstName);
  file.Add(r.connectSpeed == "LOCAL" ? std::string("0") : r.connectSpeed);
  file.Add(PlainNumber(r.commPort));
  file.Add(PlainNumber(r.minutesLeft));
  file.Add(PlainNumber(r.sfDoorsLine8));
  file.Add(r.sfDoorsLine9);
  file.Add(r.sfDoorsAnsiText);
  file.Add(PlainNumber(r.securityLevel));
  file.Add(PlainNumber(r.totalUploads));
  file.Add(PlainNumber(r.totalDownloads));
  file.Add(PlainNumber(r.timeLimit));
  file.Add(PlainNumber(r.sfDoorsLogonSeconds));
  file.Add(Line16Text(r.sfDoorsLine16, at));
  file.Add(r.sfDoorsLine17);
  file.Add(r.sfDoorsLine18);
  file.Add(r.sfDoorsLine19);
  file.Add(r.sfDoorsLine20);
  file.Add(r.errorCorrected == 1 ? "TRUE" : "FALSE");
  file.Add(r.sfDoorsLine22);
  file.Add(r.sfDoorsLine23);
  file.Add(PlainNumber(r.nodeNumber));
  file.Add(PlainNumber(r.sfDoorsLine25));
  file.Add(PlainNumber(r.filesDownloadedToday));
  file.Add(PlainNumber(r.maxDailyDownloadK));
  file.Add(PlainNumber(r.dailyDownloadK));
  file.Add(PlainNumber(r.totalUploadK));
  file.Add(PlainNumber(r.totalDownloadK));
  file.Add(r.homePhone);
  file.Add(r.userCity);
  if (!r.trailingLine.empty()) file.Add(r.trailingLine);
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
