/*
 * Reports a fixed version without asking the system.
 */
#include "display/dos_version.h"

namespace display {

void GetDosVersion(int16_t& major, int16_t& minor) {
  major = 5;
  minor = 0;
}

}  // namespace display
