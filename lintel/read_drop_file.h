#pragma once

#include <cstdint>

#include "getsys/session.h"
#include "lintel/drop_file_formats.h"

namespace lintel {

// The start-up's reading of the session's drop file in `format`: its check, its reader and
// the line it names, under the start-up's error trap (a DOOR32.SYS the door cannot run on is
// shown and logged before the report). Every failure ends the program.
void ReadDropFile(getsys::Session& session, const DropFileFormat& format);

// One reader run the same way: `check` of dropFilePath at `location`, then `reader`.
void RunDropFileReader(getsys::Session& session, void (*reader)(getsys::Session&),
                       DropFileCheck check, int16_t location);

}  // namespace lintel
