#pragma once

#include <array>
#include <cstdint>

namespace platform {

// An 8x8 glyph: 8 rows from the top, the most significant bit the leftmost pixel.
using Glyph8x8 = std::array<uint8_t, 8>;

// The block-letter font for codes 0-127 (our own drawing of the PC's 8x8 shapes). Codes
// above 127 have no glyph and give an empty one.
const Glyph8x8& GlyphFor(uint8_t code);

}  // namespace platform
