#include "getsys/read_userinfo_dat.h"

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

namespace {

constexpr int kUserinfoDatLines = 19;

}  // namespace

// Every DOOR.SYS field not named here keeps the value the DOOR.SYS of the same directory
// gave it; in particular the port comes only from DOOR.SYS.
void ReadUserinfoDat(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kUserinfoDatReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kUserinfoDat;
    const DropFileLines lines = ReadDropFileLines(session, r.dropFilePath, kUserinfoDatLines, at);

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
  });
}

}  // namespace getsys
