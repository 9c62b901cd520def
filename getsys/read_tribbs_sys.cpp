#include "getsys/read_tribbs_sys.h"

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"

namespace getsys {

namespace {

constexpr int kTribbsSysLines = 18;

}  // namespace

void ReadTribbsSys(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kTribbsSysReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kTribbsSys;
    const DropFileLines lines = ReadDropFileLines(session, r.dropFilePath, kTribbsSysLines, at);

    r.userRecordNumber = lines.Int16(1, at);
    r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
    r.userName = lines.Line(2);
    size_t blank = r.userName.find(' ');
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
    r.errorCorrected = lines.Line(16) == "Y" ? -1 : 0;
    r.bbsName = lines.Line(17);
    r.sysopFullName = lines.Line(18);
    blank = r.sysopFullName.find(' ');
    if (blank != std::string::npos) {
      r.sysopFirstName = r.sysopFullName.substr(0, blank);
      r.sysopLastName = r.sysopFullName.substr(blank + 1);
    }

    r.displayOn = -1;
    LogonTimeFromClock(session, at);
    r.timesOn = 1;
    r.lastDateOn = "01-01-80";
  });
}

}  // namespace getsys
