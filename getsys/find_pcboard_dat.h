#pragma once

#include "getsys/session.h"

namespace getsys {

// Sets pcbDatPath (PCBDAT, else beside the drop file) and reads the PCBoard values of
// PCBOARD.DAT (the user file's path, the sysop flag) into the record.
void FindPcboardDat(Session& session);

}  // namespace getsys
