#pragma once

#include <cstddef>
#include <string>

namespace talvern {

// How much of a caller's name the event list and the call log hold: a name of any length
// must not make a line that the maintenance run cannot take.
inline constexpr size_t kLongestListedName = 80;

// A caller's name as it may stand in a file that other programs run or read line by line
// (the event list, the call log): without control bytes (below 32) and DEL. A CR or LF would
// start a line of its own, a Ctrl-Z end the batch file there, a NUL cut a word short.
std::string WithoutControlBytes(const std::string& name);

// The name as the event list and the call log hold it: without control bytes, and at most
// kLongestListedName characters (the rest cut).
std::string ListedName(const std::string& name);

}  // namespace talvern
