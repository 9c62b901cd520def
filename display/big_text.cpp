/*
 * Blows each font pixel up to a whole character cell, going through the text one pixel row at a
 * time and writing straight to the local console.
 */
#include "display/big_text.h"

#include "platform/console/font8x8.h"
#include "platform/console/local_console.h"

namespace display {

void BigText(getsys::Session& session, std::string_view text, std::string_view fill, int16_t row,
             int16_t column, int16_t attribute) {
  if (text.empty()) return;
  const auto fillCharacter = fill.empty() ? uint8_t{219} : static_cast<uint8_t>(fill[0]);
  platform::LocalConsole& console = session.io.console;
  for (int pixelRow = 0; pixelRow < 8; ++pixelRow) {
    for (size_t index = 0; index < text.size(); ++index) {
      const platform::Glyph8x8& glyph = platform::GlyphFor(static_cast<uint8_t>(text[index]));
      for (int bit = 0; bit < 8; ++bit) {
        // The high bit is the leftmost pixel.
        if ((glyph[pixelRow] & (0x80 >> bit)) == 0) continue;
        int screenRow = row + pixelRow;
        // Letters are 8 cells wide: from column 20, the third one starts in column 36.
        int screenColumn = column + 8 * static_cast<int>(index) + bit;
        // Positions count from 1; cells off the screen are dropped singly, so text may hang over
        // an edge.
        if (screenRow < 1 || screenRow > platform::kScreenRows || screenColumn < 1 ||
            screenColumn > platform::kScreenColumns)
          continue;
        console.WriteCell(screenRow, screenColumn, fillCharacter,
                          static_cast<uint8_t>(attribute & 0xFF));
      }
    }
  }
}

}  // namespace display
