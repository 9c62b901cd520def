#include "putsys/write_userinfo_dat.h"

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

// Only USERINFO.DAT is written; the DOOR.SYS read with it stays as the BBS left it.
void WriteUserinfoDat(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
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
    file.Add(getsys::TrimBlanks(r.lastNewFilesDate));
    ReplaceDropFile(session, file, platform::location::kUserinfoDatWriter);
  });
}

}  // namespace putsys
