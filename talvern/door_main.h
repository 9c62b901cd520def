#pragma once

#include <string_view>

#include "getsys/session.h"
#include "talvern/identity.h"

namespace talvern {

// The presentation the probe and the drop file give: RIP when the terminal answered the RIP
// query, else plain when the caller's record says no colour, else ANSI.
Presentation ChoosePresentation(const getsys::SessionRecord& record);

// One call: identity, start-up, probe, presentation, banner, call log, menus. Ends the
// program (ProgramExit) and never returns.
[[noreturn]] void RunDoor(getsys::Session& session, std::string_view argumentText);

}  // namespace talvern
