#include "getsys/userinfo_dat_format.h"

#include "getsys/drop_file_helpers.h"
#include "getsys/text_drop_file.h"
#include "platform/locations.h"

namespace getsys {

namespace {}  // namespace

// Every DOOR.SYS field not named here keeps the value the DOOR.SYS of the same directory
// gave it; in particular the port comes only from DOOR.SYS.
void ParseUserinfoDat(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kUserinfoDatReader;
  const DropFileLines lines =
      SplitDropFileLines(bytes, file, kUserinfoDatLines, at, r.dropFileText);

  r.userName = lines.Line(1);
  r.connectSpeed = lines.Line(2);
  r.callInfoLine27 = lines.Line(3);
  r.doorSysLine39 = lines.Line(4);
  r.errorCorrected = lines.Line(5) == "Y" ? 1 : 0;
  r.callInfoLine11 = lines.Line(6);
  r.logonTimeText = TrimBlanks(r.callInfoLine11.substr(0, 5));
  r.logonMinute = LogonMinuteOf(r.logonTimeText, at);
  r.callInfoLine10 = lines.Line(7);
  r.minutesAtStart = lines.Int16(8, at);
  r.userInfoLine9 = lines.Line(9);
  r.lastConference = lines.Int16(10, at);
  r.userInfoLine11 = lines.Int16(11, at);
  r.userInfoLine12 = lines.Line(12);
  r.userInfoLine13 = lines.Int16(13, at);
  r.callInfoLine36 = lines.Line(14);
  r.aliasName = lines.Line(15);
  r.userInfoLine16 = lines.Line(16);
  r.userInfoLine17 = lines.Int32(17, at);
  r.userInfoLine18 = lines.Int32(18, at);
  r.lastNewFilesDate = lines.Line(19);
}

// Only USERINFO.DAT is written; the DOOR.SYS read with it stays as the BBS left it.
std::string BuildUserinfoDat(const SessionRecord& r) {
  TextDropFile file;
  file.Add(r.userName);
  file.Add(r.connectSpeed);
  file.Add(r.callInfoLine27);
  file.Add(r.doorSysLine39);
  file.Add(YesNo(r.errorCorrected == 1));
  file.Add(r.callInfoLine11);
  file.Add(r.callInfoLine10);
  file.Add(PlainNumber(r.minutesLeft));
  file.Add(r.userInfoLine9);
  file.Add(PlainNumber(r.lastConference));
  file.Add(PlainNumber(r.userInfoLine11));
  file.Add(r.userInfoLine12);
  file.Add(PlainNumber(r.userInfoLine13));
  file.Add(r.callInfoLine36);
  file.Add(r.aliasName);
  file.Add(r.userInfoLine16);
  file.Add(PlainNumber(r.userInfoLine17));
  file.Add(PlainNumber(r.userInfoLine18));
  file.Add(TrimBlanks(r.lastNewFilesDate));
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
