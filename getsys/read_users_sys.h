#pragma once

#include "getsys/session.h"

namespace getsys {

// USERS.SYS with PCBOARD.SYS and the user file: kind 2. Version 15 files (header version 1500
// and above) are read by ReadUsersSys15.
void ReadUsersSys(Session& session);
void ReadUsersSys15(Session& session);

}  // namespace getsys
