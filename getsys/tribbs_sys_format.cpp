/*
 * Maps TRIBBS.SYS to the session record and back purely by line position, so the line numbers in
 * the parser and the order of the Add calls in the builder must stay in step. Speeds and yes/no
 * flags are translated on the way in and translated back on the way out.
 */
#include "getsys/tribbs_sys_format.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {

// The BBS spells a local connection as speed 0.
std::string SpeedOrZero(const std::string& speed) {
  return speed == "LOCAL" ? "0" : speed;
}

}  // namespace

void ParseTribbsSys(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kTribbsSysReader;
  const DropFileLines lines = SplitDropFileLines(bytes, file, kTribbsSysLines, at, r.dropFileText);

  r.userRecordNumber = lines.Int16(1, at);
  r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
  r.userName = lines.Line(2);
  size_t blank = r.userName.find(' ');
  // A name without a blank leaves firstName as it was before the parse.
  if (blank != std::string::npos) r.firstName = r.userName.substr(0, blank);
  r.password = lines.Line(3);
  r.securityLevel = lines.Int32(4, at);
  r.expertMode = lines.Line(5);
  r.ansiDetected = lines.Line(6) == "Y" ? -1 : 0;
  r.minutesAtStart = lines.Int16(7, at);
  r.homePhone = lines.Line(8);
  r.userCity = lines.Line(9);
  r.birthDate = lines.Line(10);
  r.nodeNumber = lines.Int16(11, at);
  r.commPort = lines.Int16(12, at);
  r.connectSpeed = lines.Line(13) == "0" ? std::string("LOCAL") : lines.Line(13);
  r.portSpeed = lines.Line(14) == "0" ? r.connectSpeed : lines.Line(14);
  r.triBbsLine15 = lines.Line(15);
  // Yes is held as -1, and BuildTribbsSys writes "Y" for exactly that value.
  r.errorCorrected = lines.Line(16) == "Y" ? -1 : 0;
  r.bbsName = lines.Line(17);
  r.sysopFullName = lines.Line(18);
  blank = r.sysopFullName.find(' ');
  if (blank != std::string::npos) {
    r.sysopFirstName = r.sysopFullName.substr(0, blank);
    // Splits at the first blank only, so "Ann Lee Poe" gives "Ann" and "Lee Poe".
    r.sysopLastName = r.sysopFullName.substr(blank + 1);
  }

  r.displayOn = -1;
  r.timesOn = 1;
  r.lastDateOn = "01-01-80";
}

std::string BuildTribbsSys(const SessionRecord& r) {
  TextDropFile file;
  file.Add(PlainNumber(r.userRecordNumber));
  file.Add(r.userName);
  file.Add(r.password);
  file.Add(PlainNumber(r.securityLevel));
  file.Add(r.expertMode);
  file.Add(YesNo(r.ansiDetected == -1));
  // The time goes back from minutesLeft, not from the minutesAtStart that the parser filled from
  // this line.
  file.Add(PlainNumber(r.minutesLeft));
  file.Add(r.homePhone);
  file.Add(r.userCity);
  file.Add(r.birthDate);
  file.Add(PlainNumber(r.nodeNumber));
  file.Add(PlainNumber(r.commPort));
  file.Add(SpeedOrZero(r.connectSpeed));
  file.Add(SpeedOrZero(r.portSpeed));
  file.Add(r.triBbsLine15);
  file.Add(YesNo(r.errorCorrected == -1));
  file.Add(r.bbsName);
  file.Add(r.sysopFullName);
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
