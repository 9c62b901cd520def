#include "putsys/write_tribbs_sys.h"

#include "display/error_trap.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

// The BBS spells a local connection as speed 0.
std::string SpeedOrZero(const std::string& speed) {
  return speed == "LOCAL" ? "0" : speed;
}

}  // namespace

void WriteTribbsSys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    file.Add(PlainNumber(r.userRecordNumber));
    file.Add(r.userName);
    file.Add(r.password);
    file.Add(PlainNumber(r.securityLevel));
    file.Add(r.expertMode);
    file.Add(YesNo(r.ansiDetected == -1));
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
    ReplaceDropFile(session, file, platform::location::kTribbsSysWriter);
  });
}

}  // namespace putsys
