#pragma once

#include <cstdint>

#include "getsys/session.h"

namespace display {

// Clears the caller's and the local line from (row, column) to its end.
void ClrEol(getsys::Session& session, int16_t row, int16_t column, int16_t background);

}  // namespace display
