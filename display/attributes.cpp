/*
 * Packs a colour and a background into one attribute byte and unpacks it, moving blink between
 * colour bit 16 and attribute bit 128.
 */
#include "display/attributes.h"

namespace display {

void MakeAttribute(int16_t colour, int16_t background, int16_t& attribute) {
  attribute = MakeAttribute(colour, background);
}

int16_t MakeAttribute(int16_t colour, int16_t background) {
  return static_cast<int16_t>(((colour & 16) * 8) | ((background & 15) * 16) | (colour & 15));
}

void SplitAttribute(int16_t attribute, int16_t& colour, int16_t& background) {
  // For example, 207 splits into colour 31 and background 4.
  colour = static_cast<int16_t>((attribute & 15) | ((attribute / 8) & 16));
  background = static_cast<int16_t>((attribute / 16) & 7);
}

}  // namespace display
