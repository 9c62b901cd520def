#pragma once

#include <cstdint>

namespace display {

// Colour 0-31 (16-31 blink) and background 0-7 to a PC text attribute, and back.
void MakeAttribute(int16_t colour, int16_t background, int16_t& attribute);
int16_t MakeAttribute(int16_t colour, int16_t background);
void SplitAttribute(int16_t attribute, int16_t& colour, int16_t& background);

}  // namespace display
