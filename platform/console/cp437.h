#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The PC character set. Codes 0-31 and 127 have glyphs too (the smiley, the arrows, the
// house); as text they are controls, as a direct screen write they are those glyphs.
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code of a Unicode character, when the set has it. U+0000 reads as a blank.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

void AppendUtf8(std::string& out, char32_t character);

// The UTF-8 form of a code's glyph, from a table built once.
std::string_view Cp437GlyphUtf8(uint8_t code);
// Appends the glyphs of `cp437` as UTF-8 in one go (every code its glyph).
void AppendCp437Glyphs(std::string& out, std::string_view cp437);

// Text for a UTF-8 terminal or libvterm. With `controlsStayControls` the codes 0-31 and 127
// pass through as they are (ESC, CR, LF, BS, BEL keep their meaning); otherwise every code
// becomes its glyph.
std::string Cp437ToUtf8(std::string_view bytes, bool controlsStayControls);

}  // namespace platform
