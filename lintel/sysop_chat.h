#pragma once

#include "getsys/session.h"

namespace lintel {

// F10: sysop and caller type into the same lines until the sysop presses ESC; the minutes of
// the chat are given back to the caller, and the interrupted screen and line come back.
void SysopChat(getsys::Session& session);

}  // namespace lintel
