/*
 * Checks that text from a door can be put on a terminal without any control character getting
 * through. One function takes its input as code page 437 and can limit the columns; the other
 * keeps well-formed printable UTF-8 and shows the remaining bytes as code page 437 glyphs. Tables
 * fix the exact output, and a shared predicate then looks for controls in each result, a last time
 * over all 256 byte values.
 */
#include "monitor/door_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using monitor::Cp437TextGlyphs;
using monitor::DoorMessageGlyphs;

// No byte below 0x20, no DEL and no C1 control (UTF-8 C2 80 to C2 9F) is left.
bool HoldsNoControl(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // C2 also leads harmless characters, so the second byte decides: C2 9B is a control, C2 A2 is
    // the cent sign.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return false;
    }
  }
  return true;
}

TEST(DoorTextTest, Cp437BytesBecomeTheirGlyphsOneColumnEach) {
  struct Case {
    std::string cp437;
    size_t columns;
    std::string shown;
  };
  // The limit counts glyphs, not output bytes: three 0x81 bytes cut to 2 columns give two letters,
  // which take four bytes in UTF-8.
  const Case cases[] = {
      {"Jane Caller", std::string::npos, "Jane Caller"},
      {"J\x81rgen", std::string::npos, "J\u00fcrgen"},
      {"\x1b]2;OWNED\a\x1b[2J", std::string::npos, "\u2190]2;OWNED\u2022\u2190[2J"},
      {"\x01\x7f\r\n", std::string::npos, "\u263a\u2302\u266a\u25d9"},
      {"Jane Caller", 4, "Jane"},
      {"\x81\x81\x81", 2, "\u00fc\u00fc"},
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    const std::string shown = Cp437TextGlyphs(c.cp437, c.columns);
    EXPECT_EQ(shown, c.shown) << c.cp437;
    EXPECT_TRUE(HoldsNoControl(shown)) << c.cp437;
  }
}

TEST(DoorTextTest, MessagesKeepPrintableUtf8AndShowEverythingElseAsGlyphs) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // U+009B is well-formed UTF-8 but a control, so its bytes C2 and 9B are shown as two glyphs.
  // Cut, overlong and surrogate sequences are likewise shown byte by byte. The literal is split
  // before "2J" because the hex escape would otherwise take in the 2.
  const Case cases[] = {
      {"The door has ended.", "The door has ended."},
      {"/tmp/l\u00e4uft/node1.sock", "/tmp/l\u00e4uft/node1.sock"},
      {"\x1b[2Jgone\a", "\u2190[2Jgone\u2022"},
      {"C1 \xc2\x9b"
       "2J",
       "C1 \u252c\u00a2"
       "2J"},  // CSI as one byte of C1
      {"lone \xe4 byte", "lone \u03a3 byte"},
      {"cut \xe2\x82", "cut \u0393\u00e9"},
      {"overlong \xc0\xaf", "overlong \u2514\u00bb"},
      {"surrogate \xed\xa0\x80", "surrogate \u03c6\u00e1\u00c7"},
  };
  for (const Case& c : cases) {
    const std::string shown = DoorMessageGlyphs(c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_TRUE(HoldsNoControl(shown)) << c.text;
  }
}

TEST(DoorTextTest, NoByteValueSurvivesAsAControl) {
  std::string every;
  // In rising order no UTF-8 lead byte is followed by a continuation byte, so nothing from 0x80 up
  // forms a valid character.
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_TRUE(HoldsNoControl(Cp437TextGlyphs(every)));
  EXPECT_TRUE(HoldsNoControl(DoorMessageGlyphs(every)));
}

}  // namespace
