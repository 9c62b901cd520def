/*
 * Converts between the bytes of PCBoard's files and the session record. The parsers keep the raw
 * image in the record before copying fields out of it, and the builders start from a copy of that
 * image, so bytes that have no setter here go back as they were read. PCBOARD.DAT is only read: it
 * gives the user file's path and perhaps the sysop flag.
 */
#include "getsys/pcboard_sys_format.h"

#include <cmath>
#include <string>

#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_fields.h"
#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_record.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

// Gives an empty view when `position` is past the end, where substr alone would throw
// out_of_range; a short date therefore just yields fewer characters.
std::string_view Part(std::string_view text, size_t position, size_t count) {
  return position < text.size() ? text.substr(position, count) : std::string_view();
}

// "MM-DD-YY" back into "YYMMDD".
std::string YymmddOf(std::string_view date) {
  // The year is taken from the end, month and day from the front: "07-04-95" gives "95", "07",
  // "04", so "950704". An empty date stays empty, and the text setter then blanks the field.
  std::string yymmdd(date.size() >= 2 ? date.substr(date.size() - 2) : date);
  yymmdd += Part(date, 0, 2);
  yymmdd += Part(date, 3, 2);
  return yymmdd;
}

}  // namespace

void ParsePcboardSys(std::string_view bytes, std::string_view /*file*/, SessionRecord& record) {
  // The image is stored first because the copy helpers are given only the record.
  record.pcboardSysImage = std::string(bytes);
  if (!CopyPcboardSysSpeeds(record)) return;
  CopyPcboardSysFields(record, record.dropFileKind);
}

void ParsePcboardDat(std::string_view bytes, std::string_view file, SessionRecord& record) {
  constexpr int kUserFileLine = 29;
  constexpr int kSysopFlagLine = 78;
  constexpr char kEndOfFile = '\x1a';
  constexpr int16_t at = platform::location::kPcbDatLine;
  size_t next = 0;
  for (int lineNumber = 1; lineNumber <= kPcboardDatLines; ++lineNumber) {
    if (next >= bytes.size() || bytes[next] == kEndOfFile) {
      throw platform::RunTimeError{platform::kInputPastEnd, at, std::string(file)};
    }
    // Lines are taken as they stand (not trimmed).
    std::string line;
    while (next < bytes.size() && bytes[next] != kEndOfFile) {
      const char c = bytes[next++];
      if (c == '\n') break;
      if (c == '\r') {
        // CR LF is one line end; without this step the LF would count as an extra empty line and
        // shift the line numbers below.
        if (next < bytes.size() && bytes[next] == '\n') ++next;
        break;
      }
      // Tested before the byte is added, so a line of exactly the longest length passes and one
      // byte more is the error.
      if (line.size() == kLongestText) {
        throw platform::RunTimeError{platform::kOutOfStringSpace, at, std::string(file)};
      }
      line += c;
    }
    if (lineNumber == kUserFileLine) {
      record.pcbUsersPath = std::move(line);
    } else if (lineNumber == kSysopFlagLine) {
      // The BBS marks the sysop's node with -1 here; a flag already set in PCBOARD.SYS wins.
      const bool flagBlank = record.sysopFlag.empty() || record.sysopFlag == " ";
      // The number is rounded before the comparison, so -1.2 would count as -1 too. Any other
      // value leaves the flag as it was.
      if (flagBlank && std::nearbyint(LeadingNumber(line)) == -1.0) record.sysopFlag = "X";
    }
  }
}

void ParsePcbUserRecord(std::string_view bytes, SessionRecord& record) {
  record.pcbUserImage = std::string(bytes);
  CopyPcbUserFields(record, record.dropFileKind);
}

std::string BuildPcbUserRecord(const SessionRecord& record) {
  using namespace pcb_user;
  const int16_t at = platform::location::kUserFileWriteFields;
  // The work is done on a copy; the kept image in the record is unchanged by a build, even one
  // that throws halfway.
  std::string image = record.pcbUserImage;
  RequireRecordImage(image, kRecordLength, at);
  SetFieldText(image, kCity, record.userCity);
  SetFieldText(image, kDataPhone, record.dataPhone);
  SetFieldText(image, kHomePhone, record.homePhone);
  // The session holds this date as MM-DD-YY, the file as YYMMDD; the other two dates are written
  // as the record holds them.
  SetFieldText(image, kLastDateOn, YymmddOf(record.lastDateOn));
  SetFieldText(image, kExpertMode, record.expertMode);
  SetFieldText(image, kProtocol, record.defaultProtocol);
  SetFieldText(image, kLastNewFilesDate, record.lastNewFilesDate);
  // Security level and page length have one byte each in the file: 255 is stored, 256 stops the
  // build with error 5.
  SetFieldByte(image, kSecurityLevel, record.securityLevel, at);
  SetFieldInt16(image, kTimesOn, record.timesOn);
  SetFieldByte(image, kPageLength, record.pageLength, at);
  SetFieldInt16(image, kUploads, record.totalUploads);
  SetFieldInt16(image, kDownloads, record.totalDownloads);
  SetFieldText(image, kComment, record.userComment);
  SetFieldText(image, kExpirationDate, record.expirationDate);
  return image;
}

std::string BuildPcboardSysRecord(const SessionRecord& record, int16_t kind) {
  using namespace pcboard_sys;
  const int16_t at = platform::location::kPcboardSysWriteFields;
  std::string image = record.pcboardSysImage;
  RequireRecordImage(image, kRecordLength, at);
  SetFieldFlag2(image, kDisplayOn, record.displayOn);
  SetFieldFlag2(image, kPrinterOn, record.printerOn);
  SetFieldFlag2(image, kPageBell, record.pageBell);
  SetFieldFlag2(image, kCallerAlarm, record.callerAlarm);
  SetFieldText(image, kSysopFlag, record.sysopFlag);
  SetFieldText(image, kGraphics, record.graphicsText);
  SetFieldText(image, kNodeChat, record.nodeChatStatus);
  SetFieldInt16(image, kMinutesUsed, record.minutesUsed);
  // The file holds the limit in kilobytes.
  SetFieldInt16(image, kDownloadLimitK, RoundToInt16(record.downloadLimitBytes / 1024, at));
  // For another kind the language bytes of the kept image stay as they were read.
  if (kind == kPcboardSys) {
    SetFieldText(image, kLanguage, TrimBlanks(record.languageExt));
  }
  SetFieldInt16(image, kMinutesLeft, record.minutesLeft);
  return image;
}

std::string BuildPcboardSys(const SessionRecord& record) {
  return BuildPcboardSysRecord(record, kPcboardSys);
}

}  // namespace getsys
