/*
 * Converts between the PC's attribute byte and libvterm's colours and attributes, in both
 * directions. PenForAttribute and CurrentPen build one SGR string each, for drawing in a PC
 * attribute and then putting the earlier pen back. ReadPcCell goes the other way, reducing a
 * cell's colours through PcColour to PC numbers and packing them into one byte.
 */
#include "platform/console/vterm_pen.h"

#include <array>

#include "platform/console/cp437.h"
#include "platform/console/pc_colours.h"
#include "platform/console/terminal_escapes.h"

namespace platform {

namespace {

struct Rgb {
  int red;
  int green;
  int blue;
};

// The PC's 16 colours, in PC order, for colours given as RGB or from the 256-colour set.
constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The smallest squared RGB distance wins, and a tie keeps the lower index. Limiting `candidates`
// to 8 leaves out the bright colours: grey (96, 96, 96) gives 8 among all 16 (distance 363), but 6
// among the first 8 (14813, against 16428 for 7).
int NearestPcColour(const Rgb& colour, int candidates) {
  int best = 0;
  long bestDistance = -1;
  for (int index = 0; index < candidates; ++index) {
    const Rgb& entry = kPcPalette[index];
    const long distance = long{colour.red - entry.red} * (colour.red - entry.red) +
                          long{colour.green - entry.green} * (colour.green - entry.green) +
                          long{colour.blue - entry.blue} * (colour.blue - entry.blue);
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

std::string ColourSgr(const VTermColor& colour, bool foreground) {
  // A default colour still carries an index or RGB value, so this test comes first; otherwise the
  // pen would come back with a fixed colour in place of the default.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return foreground ? ";39" : ";49";
  }
  const std::string lead = foreground ? ";38" : ";48";
  if (VTERM_COLOR_IS_INDEXED(&colour)) return lead + ";5;" + std::to_string(colour.indexed.idx);
  return lead + ";2;" + std::to_string(colour.rgb.red) + ";" + std::to_string(colour.rgb.green) +
         ";" + std::to_string(colour.rgb.blue);
}

int PcColour(VTermScreen* screen, const VTermColor& colour, bool foreground) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  const int candidates = foreground ? 16 : 8;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    const int index = colour.indexed.idx;
    // ANSI and PC order swap red and blue, while 8 means bright in both. ANSI 9 is 4 + 8 = 12 as a
    // foreground; as a background the mask 7 leaves 4, since the attribute has only three
    // background bits.
    return (kAnsiToPcColour[index & 7] + (index & 8)) & (candidates - 1);
  }
  VTermColor rgb = colour;
  // The conversion overwrites its argument, hence the copy.
  vterm_screen_convert_color_to_rgb(screen, &rgb);
  return NearestPcColour(Rgb{rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue}, candidates);
}

}  // namespace

std::string PenForAttribute(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string sgr(kPenFromDefault);
  // Attribute 0x1E has foreground 14 and background 1, which gives 3 + 8 = 11 and 4 in ANSI order.
  sgr += ";38;5;" + std::to_string(kPcToAnsiColour[foreground & 7] + (foreground & 8));
  sgr += ";48;5;" + std::to_string(kPcToAnsiColour[background]);
  if (attribute & 0x80) sgr += ";5";
  sgr += kPenEnd;
  return sgr;
}

std::string CurrentPen(VTermState* state) {
  VTermValue value;
  // Only attributes that are on are added below, so the string has to start by clearing the pen.
  std::string sgr(kPenFromDefault);
  if (vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value) && value.boolean) sgr += ";1";
  if (vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &value) && value.boolean) sgr += ";3";
  if (vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value)) {
    if (value.number == VTERM_UNDERLINE_SINGLE) sgr += ";4";
    if (value.number == VTERM_UNDERLINE_DOUBLE) sgr += ";21";
    if (value.number == VTERM_UNDERLINE_CURLY) sgr += ";4:3";
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value) && value.boolean) sgr += ";5";
  if (vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value) && value.boolean) sgr += ";7";
  if (vterm_state_get_penattr(state, VTERM_ATTR_STRIKE, &value) && value.boolean) sgr += ";9";
  if (vterm_state_get_penattr(state, VTERM_ATTR_FONT, &value) && value.number > 0) {
    sgr += ";" + std::to_string(10 + value.number);
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value)) {
    sgr += ColourSgr(value.color, true);
  }
  if (vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value)) {
    sgr += ColourSgr(value.color, false);
  }
  sgr += kPenEnd;
  return sgr;
}

ScreenCell ReadPcCell(VTermScreen* screen, int row0, int column0) {
  VTermScreenCell cell;
  ScreenCell result;
  if (!vterm_screen_get_cell(screen, VTermPos{row0, column0}, &cell)) return result;
  if (cell.chars[0] != 0) {
    result.character = UnicodeToCp437(static_cast<char32_t>(cell.chars[0])).value_or('?');
  }
  int foreground = PcColour(screen, cell.fg, true);
  int background = PcColour(screen, cell.bg, false);
  // Bold shows as bright; libvterm already counts it in for ANSI colours 30-37.
  if (cell.attrs.bold) foreground |= 8;
  // Bold is added before the swap, and a background cannot be bright: bold 7 on 1 reversed becomes
  // 1 on 7, attribute 0x71, with the bright bit dropped.
  if (cell.attrs.reverse) {
    const int shown = background;
    background = foreground & 7;
    foreground = shown;
  }
  result.attribute =
      static_cast<uint8_t>(foreground | (background << 4) | (cell.attrs.blink ? 0x80 : 0));
  return result;
}

}  // namespace platform
