/*
 * Checks the 8x8 glyph table behind GlyphFor across all 256 codes: which of them carry ink, that
 * drawn shapes differ, how bits map to pixels and which edges stay blank. InkOf counts set bits
 * and Ink picks out a single pixel; Render builds eight text rows from Ink, and Shown and
 * ShownCode turn such rows into failure messages. The tests share no state and can run in any
 * order.
 */
#include "platform/console/font8x8.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

int InkOf(const Glyph8x8& glyph) {
  int ink = 0;
  for (uint8_t row : glyph) ink += std::popcount(row);
  return ink;
}

// Column 0 is bit 7: column 2 shifts the row byte right by 5 and keeps the lowest bit. Row and
// column must both be 0 to 7, as neither is checked here.
bool Ink(const Glyph8x8& glyph, int row, int column) {
  return (glyph[row] >> (7 - column)) & 1;
}

// Draws a word the way the block-letter screen does: each character takes 8 columns, '#' where
// its glyph has ink and ' ' where the screen shows through.
std::vector<std::string> Render(std::string_view word) {
  std::vector<std::string> rows(8);
  for (char character : word) {
    const Glyph8x8& glyph = GlyphFor(static_cast<uint8_t>(character));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) rows[row] += Ink(glyph, row, column) ? '#' : ' ';
    }
  }
  return rows;
}

std::string Shown(const std::vector<std::string>& rows) {
  std::string text = "\n";
  for (const std::string& row : rows) text += "|" + row + "|\n";
  return text;
}

// A code above 127 may turn negative as a char; Render casts it back to uint8_t, so the glyph
// looked up is still the one for `code`.
std::string ShownCode(int code) {
  return Shown(Render(std::string(1, static_cast<char>(code))));
}

TEST(Font, PrintableCharactersHaveInkAndNoGlyphIsSolid) {
  for (int code = 0; code < 256; ++code) {
    // 64 is the whole 8 by 8 cell, so at least one pixel must stay blank.
    EXPECT_LT(InkOf(GlyphFor(static_cast<uint8_t>(code))), 64) << "code " << code;
  }
  for (int code = 33; code <= 126; ++code) {
    EXPECT_GT(InkOf(GlyphFor(static_cast<uint8_t>(code))), 0)
        << "'" << static_cast<char>(code) << "'";
  }
  for (int code = 1; code < 32; ++code) {
    EXPECT_GT(InkOf(GlyphFor(static_cast<uint8_t>(code))), 0) << "control picture " << code;
  }
  EXPECT_GT(InkOf(GlyphFor(127)), 0) << "the house";
}

TEST(Font, NulBlankAndCodesAbove127AreEmpty) {
  EXPECT_EQ(GlyphFor(0), Glyph8x8{});
  EXPECT_EQ(GlyphFor(' '), Glyph8x8{});
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(GlyphFor(static_cast<uint8_t>(code)), Glyph8x8{}) << "code " << code;
  }
}

// A table entry copied twice or shifted by one shows up as two codes sharing a shape; this
// also keeps E, R, O and "!" apart so "ERROR!" reads.
TEST(Font, EveryDrawnCodeHasItsOwnShape) {
  // Starting `second` after `first` compares each pair once. Code 0 is left out because it is as
  // empty as the blank; the blank itself takes part, so no other code from 1 to 127 may be empty.
  for (int first = 1; first < 128; ++first) {
    for (int second = first + 1; second < 128; ++second) {
      EXPECT_NE(GlyphFor(static_cast<uint8_t>(first)), GlyphFor(static_cast<uint8_t>(second)))
          << "codes " << first << " and " << second << ShownCode(first) << ShownCode(second);
    }
  }
}

TEST(Font, RowZeroIsTheTopAndBitSevenTheLeftmostPixel) {
  const Glyph8x8& l = GlyphFor('L');
  // The stem of the L has ink at the top left and its foot reaches right only near the bottom, so
  // a table stored upside down or mirrored fails here.
  EXPECT_TRUE(Ink(l, 0, 0)) << Shown(Render("L"));
  EXPECT_FALSE(Ink(l, 0, 5)) << Shown(Render("L"));
  EXPECT_TRUE(Ink(l, 6, 5)) << Shown(Render("L"));
}

TEST(Font, PrintableGlyphsLeaveTheRightmostColumnBlank) {
  for (int code = 32; code <= 126; ++code) {
    const Glyph8x8& glyph = GlyphFor(static_cast<uint8_t>(code));
    for (int row = 0; row < 8; ++row) {
      EXPECT_FALSE(Ink(glyph, row, 7))
          << "'" << static_cast<char>(code) << "' row " << row << ShownCode(code);
    }
  }
}

TEST(Font, OnlyDescendersReachTheBottomRow) {
  const std::string_view descenders = "gjpqy";
  const std::string_view standing = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefhiklmnorstuvwxz0123456789!?";
  for (char letter : descenders) {
    EXPECT_NE(GlyphFor(static_cast<uint8_t>(letter))[7], 0) << letter << ShownCode(letter);
  }
  for (char letter : standing) {
    EXPECT_EQ(GlyphFor(static_cast<uint8_t>(letter))[7], 0) << letter << ShownCode(letter);
  }
}

TEST(Font, ErrorDrawsAsSixLettersThatNeverTouch) {
  const std::string_view word = "ERROR!";
  const std::vector<std::string> picture = Render(word);
  ASSERT_EQ(picture.size(), 8u) << Shown(picture);
  for (size_t row = 0; row < picture.size(); ++row) {
    ASSERT_EQ(picture[row].size(), 48u) << "row " << row << Shown(picture);
  }
  // Faults are gathered rather than asserted one by one, so a single failure lists them all beside
  // one picture.
  std::string faults;
  for (size_t letter = 0; letter < word.size(); ++letter) {
    const std::string name =
        std::string("'") + word[letter] + "' at column " + std::to_string(letter * 8);
    bool inked = false;
    for (size_t row = 0; row < picture.size(); ++row) {
      // Letter n owns columns 8n to 8n+7: the O, letter 3, starts at column 24, and its cell 7 is
      // the gap before the next letter.
      const std::string_view cells = std::string_view(picture[row]).substr(letter * 8, 8);
      inked = inked || cells.find('#') != std::string_view::npos;
      if (cells[7] != ' ')
        faults += name + " touches its neighbour on row " + std::to_string(row) + "\n";
    }
    if (!inked) faults += name + " draws nothing\n";
  }
  EXPECT_EQ(faults, "") << Shown(picture);
}

}  // namespace
}  // namespace platform
