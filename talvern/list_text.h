#pragma once

#include <string>

namespace talvern {

// A caller's name as it may stand in a file that other programs run or read line by line
// (the event list, the call log): without control bytes (below 32) and DEL. A CR or LF would
// start a line of its own, a Ctrl-Z end the batch file there, a NUL cut a word short.
std::string WithoutControlBytes(const std::string& name);

}  // namespace talvern
