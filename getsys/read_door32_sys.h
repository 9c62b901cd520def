#pragma once

#include "getsys/session.h"

namespace getsys {

// DOOR32.SYS: kind 11, location 32, 11 lines. Fills the session record from dropFilePath and
// names the caller's line for port 1 (comm type 1 a serial device, 2 a telnet connection, on
// the descriptor of line 2). A file the door cannot run on (fewer than 11 lines, a comm type
// other than 0-2, a handle that is not a number or not an open descriptor) is shown, logged
// with its own location and ends the program; other failures are reported the same way.
void ReadDoor32Sys(Session& session);

}  // namespace getsys
