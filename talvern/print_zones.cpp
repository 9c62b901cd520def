/*
 * Pads a line with blanks: length 20 gets 8, length 14 a full 14.
 */
#include "talvern/print_zones.h"

namespace talvern {

void NextPrintZone(std::string& line) {
  line.append(14 - line.size() % 14, ' ');
}

}  // namespace talvern
