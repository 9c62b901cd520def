#include "getsys/door_sys_format.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {

// The BBS writes its yes/no lines as an upper-case Y or N; anything else counts as no.
int16_t YesMinusOne(const std::string& line) {
  return line == "Y" ? -1 : 0;
}
int16_t YesOne(const std::string& line) {
  return line == "Y" ? 1 : 0;
}

std::string WithoutLeadingBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  // A text of blanks alone becomes empty; the check is needed because substr would throw on npos.
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

void ParseDoorSys(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kDoorSysReader;
  const DropFileLines lines = SplitDropFileLines(bytes, file, kDoorSysLines, at, r.dropFileText);

  r.commPortText = lines.Line(1);
  // The replacement stays in the record, so a file that said "LOCAL" is written back with "COM0:".
  if (UpperCase(r.commPortText) == "LOCAL") r.commPortText = "COM0:";
  r.doorSysBaudText = lines.Line(2);
  r.connectSpeed = lines.Line(2);
  // Decided here, so nothing further down the file changes the port or the local session.
  ApplyPortText(r, r.commPortText, at);

  r.parityDataBits = lines.Int16(3, at);
  r.nodeNumber = lines.Int16(4, at);
  r.portSpeed = lines.Line(5);
  r.displayOn = YesMinusOne(lines.Line(6));
  r.printerOn = YesMinusOne(lines.Line(7));
  r.pageBell = YesMinusOne(lines.Line(8));
  r.callerAlarm = YesMinusOne(lines.Line(9));
  r.userName = lines.Line(10);
  r.userCity = lines.Line(11);
  r.homePhone = lines.Line(12);
  r.dataPhone = lines.Line(13);
  r.password = lines.Line(14);
  // Read as 32 bits, so a level above 32767 still fits; the Int16 fields have no such room.
  r.securityLevel = lines.Int32(15, at);
  r.timesOn = lines.Int16(16, at);
  // Only the converted date is kept, and the builder writes it in that form.
  r.lastDateOn = DateFromSlashed(lines.Line(17));
  r.secondsLeftText = lines.Line(18);
  r.minutesAtStart = lines.Int16(19, at);
  // Upper-cased before the comparison so that "gr" counts as "GR"; the upper-case form is also
  // what gets written back.
  r.graphicsText = UpperCase(lines.Line(20));
  // Of the graphics words only GR and RIP turn ANSI on; any other text, an empty line included,
  // leaves it off.
  r.ansiGraphics = (r.graphicsText == "GR" || r.graphicsText == "RIP") ? -1 : 0;
  r.pageLength = lines.Int16(21, at);
  r.expertMode = lines.Line(22);
  r.conferenceList = lines.Line(23);
  r.currentConference = lines.Line(24);
  r.expirationDate = lines.Line(25);
  r.userRecordNumber = lines.Int16(26, at);
  // User record 1 is taken to be the sysop.
  r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
  r.defaultProtocol = lines.Line(27);
  r.totalUploads = lines.Int32(28, at);
  r.totalDownloads = lines.Int32(29, at);
  r.dailyDownloadK = lines.Int32(30, at);
  r.maxDailyDownloadK = lines.Int32(31, at);
  r.birthDate = lines.Line(32);
  r.mainDirectory = lines.Line(33);
  r.genDirectory = lines.Line(34);
  r.sysopNameDs = lines.Line(35);
  r.aliasName = lines.Line(36);
  r.eventTime = lines.Line(37);
  // Holds 1 for yes here, while the CALLINFO.BBS parser stores -1 in the same field.
  r.errorCorrected = YesOne(lines.Line(38));
  r.doorSysLine39 = lines.Line(39);
  r.doorSysLine40 = lines.Line(40);
  r.defaultColor = lines.Int16(41, at);
  r.timeCredits = lines.Int16(42, at);
  r.lastNewFilesDate = lines.Line(43);
  r.logonTimeText = lines.Line(44);
  r.logonMinute = LogonMinuteOf(r.logonTimeText, at);
  r.lastCallTime = lines.Line(45);
  r.maxDailyFiles = lines.Int32(46, at);
  r.filesDownloadedToday = lines.Int32(47, at);
  r.totalUploadK = lines.Int32(48, at);
  r.totalDownloadK = lines.Int32(49, at);
  r.userComment = lines.Line(50);
  r.doorsOpened = lines.Int16(51, at);
  r.messagesLeft = lines.Int32(52, at);
}

std::string BuildDoorSys(const SessionRecord& r) {
  TextDropFile file;
  file.Add(r.commPortText);
  file.Add(r.doorSysBaudText);
  file.Add(PlainNumber(r.parityDataBits));
  file.Add(PlainNumber(r.nodeNumber));
  file.Add(r.portSpeed);
  // Only -1 gives a yes; a flag holding 1 would be written as no.
  file.Add(YesNo(r.displayOn == -1));
  file.Add(YesNo(r.printerOn == -1));
  file.Add(YesNo(r.pageBell == -1));
  file.Add(YesNo(r.callerAlarm == -1));
  file.Add(r.userName);
  file.Add(r.userCity);
  file.Add(r.homePhone);
  file.Add(r.dataPhone);
  file.Add(r.password);
  file.Add(PlainNumber(r.securityLevel));
  file.Add(PlainNumber(r.timesOn));
  file.Add(r.lastDateOn);
  file.Add(r.secondsLeftText);
  // minutesLeft takes the place of the minutesAtStart read from this line, which is how the BBS
  // learns the time used.
  file.Add(PlainNumber(r.minutesLeft));
  file.Add(r.graphicsText);
  file.Add(PlainNumber(r.pageLength));
  file.Add(r.expertMode);
  file.Add(r.conferenceList);
  // Blanks in front of the conference are dropped on writing, while the record keeps them.
  file.Add(WithoutLeadingBlanks(r.currentConference));
  file.Add(r.expirationDate);
  file.Add(PlainNumber(r.userRecordNumber));
  file.Add(r.defaultProtocol);
  file.Add(PlainNumber(r.totalUploads));
  file.Add(PlainNumber(r.totalDownloads));
  file.Add(PlainNumber(r.dailyDownloadK));
  file.Add(PlainNumber(r.maxDailyDownloadK));
  file.Add(r.birthDate);
  // The short forms of the file end after line 32 or 33: a BBS that wrote no directories
  // gets none of the later lines either.
  if (!r.mainDirectory.empty()) {
    file.Add(r.mainDirectory);
    if (!r.genDirectory.empty()) {
      file.Add(r.genDirectory);
      file.Add(r.sysopNameDs);
      file.Add(r.aliasName);
      file.Add(r.eventTime);
      // Tests for 1, to match YesOne in the parser.
      file.Add(YesNo(r.errorCorrected == 1));
      file.Add(r.doorSysLine39);
      file.Add(r.doorSysLine40);
      file.Add(PlainNumber(r.defaultColor));
      file.Add(PlainNumber(r.timeCredits));
      file.Add(r.lastNewFilesDate);
      file.Add(r.logonTimeText);
      file.Add(r.lastCallTime);
      file.Add(PlainNumber(r.maxDailyFiles));
      file.Add(PlainNumber(r.filesDownloadedToday));
      file.Add(PlainNumber(r.totalUploadK));
      file.Add(PlainNumber(r.totalDownloadK));
      file.Add(r.userComment);
      file.Add(PlainNumber(r.doorsOpened));
      file.Add(PlainNumber(r.messagesLeft));
    }
  }
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
