#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace monitor {

// What a door sends is data, never a command to the sysop's terminal: every text of a door's
// that reaches the terminal goes through one of these first.

// CP437 text (a caller's name, a drop file's name): every byte its PC glyph as UTF-8, one
// column each, at most `columns` of them. Codes 0-31 and 127 become their glyphs too.
std::string Cp437TextGlyphs(std::string_view cp437, size_t columns = std::string_view::npos);

// A message of the door's (a notice, a goodbye, a reason): valid UTF-8 stays as it is but for
// its controls (C0, DEL and C1), which, like every byte that is not UTF-8, show as the byte's
// PC glyph.
std::string DoorMessageGlyphs(std::string_view text);

}  // namespace monitor
