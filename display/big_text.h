#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace display {

// Draws `text` in 8x8 block letters on the local screen from (row, column): the first
// character of `fill` (a full block when empty) in `attribute` where a pixel is set; the
// screen shows through elsewhere.
void BigText(getsys::Session& session, std::string_view text, std::string_view fill, int16_t row,
             int16_t column, int16_t attribute);

}  // namespace display
