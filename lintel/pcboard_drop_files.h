#pragma once

#include "getsys/session.h"

namespace lintel {

// The PCBoard readers and writers as the kit runs them: every shared file waited for with the
// session's lock wait (the sysop is told which file another node holds; a hang-up ends it).
void ReadPcboardSysSession(getsys::Session& session);
// A PCBOARD.SYS beside USERS.SYS shorter than one record: the BBS's message on the sysop's
// screen and in the log, four seconds (a local key ends the wait), and the door ends.
void ReadUsersSysSession(getsys::Session& session);
void WritePcboardSysSession(getsys::Session& session);
void WriteUsersSysSession(getsys::Session& session);

}  // namespace lintel
