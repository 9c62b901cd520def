#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// Names the caller's line a DOOR32.SYS read into the session gives for port 1: the descriptor
// of its line 2, checked where the door will really use it (LINTEL_COM1 set by the sysop takes
// its place). One the BBS did not pass, or that cannot be a line, throws RunTimeError
// kBadFileNumber at kDoor32HandleClosed.
void SetUpDoor32Line(getsys::Session& session);

// Shows what is wrong with the DOOR32.SYS on the local screen and in the log, waits 4 seconds
// (a local key ends the wait) and reports `code` at `location`: the sysop reads it before the
// error screen; nothing is written back.
[[noreturn]] void ReportDoor32Fault(getsys::Session& session, std::string_view message,
                                    int16_t code, int16_t location);

}  // namespace lintel
