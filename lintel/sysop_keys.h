#pragma once

#include "getsys/session.h"

namespace lintel {

// The sysop's keys, acted on from InputLine after each local key (lastKeyCode): time and
// level, the help display, the printer, page-bell and alarm flags, the shell, the end of the
// call, the local display, chat, and the PCBoard flag. Other keys do nothing.
void DispatchSysopKey(getsys::Session& session);

// F9: the local display off (the screen is cleared and stays blank) or on again.
void ToggleLocalDisplay(getsys::Session& session);

}  // namespace lintel
