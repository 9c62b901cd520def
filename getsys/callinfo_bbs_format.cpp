/*
 * Reads a CALLINFO.BBS into the session record and writes the record back in the same line order.
 * Parsing cuts the bytes into numbered lines, copies each into its field and derives further
 * fields (local mode, sysop flag, ANSI, logon minute) from some of them. Lines the door does not
 * interpret are kept as text so that building can return them. The two speed helpers must stay
 * inverses of each other, or a speed would change between read and write.
 */
#include "getsys/callinfo_bbs_format.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {

// Line 2 holds a one-digit code for the common speeds; any other text is the speed itself.
std::string SpeedFromCode(const std::string& code, SessionRecord& r) {
  if (code == "0") return "2400";
  if (code == "1") return "300";
  if (code == "2") return "1200";
  if (code == "3") return "9600";
  if (code == "4") return "19200";
  // Code 5 is a local session rather than a speed, so it also sets localMode in the record.
  if (code == "5") {
    r.localMode = 1;
    return "LOCAL";
  }
  return code;
}

// The one-digit codes of the common speeds; any other speed is written as it is held.
std::string SpeedCode(const std::string& speed) {
  if (speed == "2400") return "0";
  if (speed == "300") return "1";
  if (speed == "1200") return "2";
  if (speed == "9600") return "3";
  if (speed == "19200") return "4";
  if (speed == "LOCAL") return "5";
  return speed;
}

}  // namespace

void ParseCallinfoBbs(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kCallinfoBbsReader;
  const DropFileLines lines =
      SplitDropFileLines(bytes, file, kCallinfoBbsLines, at, r.dropFileText);

  r.userName = lines.Line(1);
  // A side effect matters here: a line of "5" sets localMode as well as the speed.
  r.connectSpeed = SpeedFromCode(lines.Line(2), r);
  r.userCity = lines.Line(3);
  r.securityLevel = lines.Int32(4, at);
  r.minutesAtStart = lines.Int16(5, at);
  r.graphicsText = lines.Line(6);
  // The comparison is exact: "color" in lower case gives no ANSI.
  r.ansiGraphics = r.graphicsText == "COLOR" ? -1 : 0;
  r.password = lines.Line(7);
  r.userRecordNumber = lines.Int16(8, at);
  r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
  r.minutesUsed = lines.Int16(9, at);
  r.callInfoLine10 = lines.Line(10);
  r.callInfoLine11 = lines.Line(11);
  // Only the first five characters count as the time, so "14:35 and more" gives "14:35". An empty
  // line is fine, as substr from position 0 cannot throw.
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
    // Only ever switches the flag on; a line without "MNP" leaves the earlier value.
    if (r.callInfoLine33.find("MNP") != std::string::npos) r.errorCorrected = -1;
  }
  if (!lines.Line(34).empty()) r.callInfoLine34 = lines.Line(34);
  if (!lines.Line(35).empty()) {
    r.nodeNumber = lines.Int16(35, at);
    // A node of 0 or below becomes 1.
    if (r.nodeNumber < 1) r.nodeNumber = 1;
  }
  if (!lines.Line(36).empty()) r.callInfoLine36 = lines.Line(36);

  r.displayOn = -1;
}

std::string BuildCallinfoBbs(const SessionRecord& r) {
  TextDropFile file;
  file.Add(r.userName);
  // The speed goes out as its code where it has one: a file that said "2400" in full comes back
  // with "0".
  file.Add(SpeedCode(r.connectSpeed));
  file.Add(r.userCity);
  file.Add(PlainNumber(r.securityLevel));
  file.Add(PlainNumber(r.minutesLeft));
  file.Add(r.graphicsText);
  file.Add(r.password);
  file.Add(PlainNumber(r.userRecordNumber));
  file.Add(PlainNumber(r.minutesUsed));
  file.Add(r.callInfoLine10);
  file.Add(r.callInfoLine11);
  file.Add(r.conferenceList);
  file.Add(PlainNumber(r.filesDownloadedToday));
  file.Add(PlainNumber(r.maxDailyDownloadK));
  file.Add(PlainNumber(r.dailyDownloadK));
  file.Add(PlainNumber(r.callInfoLine16));
  file.Add(r.homePhone);
  // The line as read goes back, not the lastDateOn derived from it.
  file.Add(r.callInfoLine18);
  file.Add(r.expertMode);
  file.Add(r.defaultProtocol);
  file.Add(r.lastNewFilesDate);
  file.Add(PlainNumber(r.timesOn));
  file.Add(PlainNumber(r.pageLength));
  file.Add(r.callInfoLine24);
  file.Add(PlainNumber(r.totalUploads));
  file.Add(PlainNumber(r.totalDownloads));
  file.Add(r.callInfoLine27);
  file.Add(r.callInfoLine28);
  file.Add(r.commPortText);
  file.Add(r.birthDate);
  file.Add(r.portSpeed);
  file.Add(r.callInfoLine32);
  file.Add(r.callInfoLine33);
  file.Add(r.callInfoLine34);
  file.Add(PlainNumber(r.nodeNumber));
  file.Add(r.callInfoLine36);
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
