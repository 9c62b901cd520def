#pragma once

#include <string>
#include <string_view>

#include "getsys/session.h"

namespace putsys {

// Writes the session back into DOOR32.SYS: the file byte for byte as it was read (blanks,
// lines past the 11th, its own line ends), with line 9 holding the minutes left. Failures are
// reported and end the program.
void WriteDoor32Sys(getsys::Session& session);

// `bytes` with the text of line `lineNumber` (1-based, lines cut as the readers cut them)
// replaced by `text`; unchanged when the file has fewer lines.
std::string WithLineReplaced(std::string_view bytes, size_t lineNumber, std::string_view text);

}  // namespace putsys
