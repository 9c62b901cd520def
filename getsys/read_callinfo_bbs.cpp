#include "getsys/read_callinfo_bbs.h"

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

namespace {

constexpr int kCallinfoBbsLines = 36;

// Line 2 holds a one-digit code for the common speeds; any other text is the speed itself.
std::string SpeedFromCode(const std::string& code, SessionRecord& r) {
  if (code == "0") return "2400";
  if (code == "1") return "300";
  if (code == "2") return "1200";
  if (code == "3") return "9600";
  if (code == "4") return "19200";
  if (code == "5") {
    r.localMode = 1;
    return "LOCAL";
  }
  return code;
}

}  // namespace

void ReadCallinfoBbs(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kCallinfoBbsReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kCallinfoBbs;
    const DropFileLines lines = ReadDropFileLines(session, r.dropFilePath, kCallinfoBbsLines, at);

    r.userName = lines.Line(1);
    r.connectSpeed = SpeedFromCode(lines.Line(2), r);
    r.userCity = lines.Line(3);
    r.securityLevel = lines.Int32(4, at);
    r.minutesAtStart = lines.Int16(5, at);
    r.graphicsText = lines.Line(6);
    r.ansiGraphics = r.graphicsText == "COLOR" ? -1 : 0;
    r.password = lines.Line(7);
    r.userRecordNumber = lines.Int16(8, at);
    r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
    r.minutesUsed = lines.Int16(9, at);
    r.callInfoLine10 = lines.Line(10);
    r.callInfoLine11 = lines.Line(11);
    r.logonTimeText = TrimBlanks(r.callInfoLine11.substr(0, 5));
    r.logonMinute = LogonMinuteOf(r.logonTimeText, at);
    r.conferenceList = lines.Line(12);
    r.filesDownloadedToday = lines.Int32(13, at);
    r.maxDailyDownloadK = lines.Int32(14, at);
    r.dailyDownloadK = lines.Int32(15, at);
    r.callInfoLine16 = lines.Int32(16, at);
    r.homePhone = lines.Line(17);
    r.callInfoLine18 = lines.Line(18);
    r.lastDateOn = DateFromCallinfo(r.callInfoLine18);
    r.expertMode = lines.Line(19);
    r.defaultProtocol = lines.Line(20);
    r.lastNewFilesDate = lines.Line(21);
    r.timesOn = lines.Int16(22, at);
    r.pageLength = lines.Int16(23, at);
    r.callInfoLine24 = lines.Line(24);
    r.totalUploads = lines.Int32(25, at);
    r.totalDownloads = lines.Int32(26, at);
    r.callInfoLine27 = lines.Line(27);
    r.callInfoLine28 = lines.Line(28);
    if (UpperCase(r.callInfoLine28) == "LOCAL") {
      r.connectSpeed = "LOCAL";
      r.localMode = 1;
    }
    r.commPortText = lines.Line(29);
    ApplyPortText(r, r.commPortText, at);
    r.birthDate = lines.Line(30);

    r.nodeNumber = 1;
    // Lines 31 to 36 came later; a BBS that does not write them leaves the fields as they are.
    if (!lines.Line(31).empty()) r.portSpeed = lines.Line(31);
    if (!lines.Line(32).empty()) r.callInfoLine32 = lines.Line(32);
    if (!lines.Line(33).empty()) {
      r.callInfoLine33 = lines.Line(33);
      if (r.callInfoLine33.find("MNP") != std::string::npos) r.errorCorrected = -1;
    }
    if (!lines.Line(34).empty()) r.callInfoLine34 = lines.Line(34);
    if (!lines.Line(35).empty()) {
      r.nodeNumber = lines.Int16(35, at);
      if (r.nodeNumber < 1) r.nodeNumber = 1;
    }
    if (!lines.Line(36).empty()) r.callInfoLine36 = lines.Line(36);

    r.displayOn = -1;
  });
}

}  // namespace getsys
