#include "getsys/read_sfdoors_dat.h"

#include <string>

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

namespace {

constexpr int kSfdoorsDatLines = 33;

// Seconds since midnight as hours ":" minutes, each without a leading zero (9:5).
std::string HoursAndMinutes(int32_t seconds) {
  return std::to_string(seconds / 3600) + ":" + std::to_string((seconds % 3600) / 60);
}

}  // namespace

void ReadSfdoorsDat(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kSfdoorsDatReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kSfdoorsDat;
    // The file has no last-call date or logon minute: the call counts from now.
    r.displayOn = -1;
    r.lastDateOn = TodayAsShortDate(session);
    LogonTimeFromClock(session, at);
    r.timesOn = 1;
    const DropFileLines lines = ReadDropFileLines(session, r.dropFilePath, kSfdoorsDatLines, at);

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
  });
}

}  // namespace getsys
