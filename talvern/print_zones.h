#pragma once

#include <string>

namespace talvern {

// Moves a line to the next print zone (zones of 14 columns from column 1): adds
// 14 - (length mod 14) blanks, between 1 and 14.
void NextPrintZone(std::string& line);

}  // namespace talvern
