#pragma once

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DOOR32.SYS (BuildDoor32Sys): the file byte for byte as it was
// read, with line 9 holding the minutes left. Failures throw RunTimeError.
void WriteDoor32Sys(getsys::Session& session);

}  // namespace putsys
