#pragma once

#include <array>

namespace platform {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white) and back: the table is its own
// inverse. Bit 3 (bright) is the same in both.
inline constexpr std::array<int, 8> kPcToAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr std::array<int, 8> kAnsiToPcColour = kPcToAnsiColour;

}  // namespace platform
