#pragma once

#include "getsys/session.h"
#include "talvern/identity.h"

namespace talvern {

// Q: the presentation's closing screens, then the normal end of the call.
[[noreturn]] void Quit(getsys::Session& session, Presentation presentation);

}  // namespace talvern
