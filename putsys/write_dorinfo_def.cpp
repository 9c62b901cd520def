#include "putsys/write_dorinfo_def.h"

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

void WriteDorinfoDef(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    file.Add(getsys::TrimBlanks(r.bbsName));
    file.Add(r.sysopFirstNameDi);
    file.Add(r.sysopLastNameDi);
    file.Add(r.localMode == 1 ? std::string("COM0") : r.commPortText);
    file.Add(r.dorInfoBaudLine);
    file.Add(r.doorSysLine40);
    file.Add(r.firstName);
    file.Add(r.lastName);
    file.Add(r.userCity);
    file.Add(r.graphicsText);
    file.Add(SpacedNumber(r.securityLevel));
    file.Add(SpacedNumber(r.minutesLeft));
    if (!r.trailingLine.empty()) file.Add(r.trailingLine);
    ReplaceDropFile(session, file, platform::location::kDorinfoDefWriter);
  });
}

}  // namespace putsys
