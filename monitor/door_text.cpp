/*
 * Turns text from a door into UTF-8 that prints without steering the terminal. CP437 text is
 * mapped byte by byte, while messages keep their valid printable UTF-8 and have each other byte
 * replaced by its glyph.
 */
#include "monitor/door_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/console/cp437.h"

namespace monitor {

namespace {

// The length of the UTF-8 character at the start of `text` when it is a valid one (shortest
// form, no surrogate, nothing past U+10FFFF) and not a control; 0 otherwise.
size_t PrintableUtf8Length(std::string_view text) {
  // `text` must not be empty; the caller's loop sees to that.
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length;
  char32_t character;
  // 0xC0 and 0xC1 could only start overlong forms, so they are left out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto follow = static_cast<uint8_t>(text[i]);
    if ((follow & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC builds 0x2, 0x82, then 0x20AC.
    character = (character << 6) | (follow & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong.
  const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (character < smallest || character > 0x10FFFF) return 0;
  if (character >= 0xD800 && character <= 0xDFFF) return 0;
  if (character <= 0x9F) return 0;  // C1 controls
  return length;
}

}  // namespace

std::string Cp437TextGlyphs(std::string_view cp437, size_t columns) {
  std::string out;
  platform::AppendCp437Glyphs(out, cp437.substr(0, std::min(columns, cp437.size())));
  return out;
}

std::string DoorMessageGlyphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (const size_t length = PrintableUtf8Length(text); length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    out += platform::Cp437GlyphUtf8(static_cast<uint8_t>(text[0]));
    // Only one byte is given up, so C3 41 shows the glyph of C3 and then a plain A.
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace monitor
