#include "putsys/write_door32_sys.h"

#include "display/error_trap.h"
#include "platform/locations.h"
#include "putsys/text_drop_file.h"

namespace putsys {

namespace {

constexpr size_t kMinutesLeftLine = 9;

}  // namespace

void WriteDoor32Sys(getsys::Session& session) {
  display::WithErrorTrap(session, [&] {
    const getsys::SessionRecord& r = session.record;
    TextDropFile file;
    for (size_t n = 1; n <= r.door32SysLines.size(); ++n) {
      file.Add(n == kMinutesLeftLine ? PlainNumber(r.minutesLeft) : r.door32SysLines[n - 1]);
    }
    ReplaceDropFile(session, file, platform::location::kDoor32SysWriter);
  });
}

}  // namespace putsys
