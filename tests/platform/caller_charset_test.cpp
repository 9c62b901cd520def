/*
 * Checks the translation between CP437 and the UTF-8 of a caller's terminal, in both directions,
 * and the environment setting that selects it. Output turns each CP437 code into its picture or
 * leaves it as a control. Input goes through a decoder object that has to remember an unfinished
 * sequence between calls, so one decoder belongs to one stream of bytes.
 */
#include "platform/line/caller_charset.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/environment.h"

namespace platform {
namespace {

TEST(CallerCharsetTest, TheSettingNamesUtf8OrLeavesCp437) {
  struct Case {
    const char* value;
    CallerCharset charset;
  };
  for (Case c : {Case{"utf-8", CallerCharset::Utf8}, Case{"UTF-8", CallerCharset::Utf8},
                 Case{"utf8", CallerCharset::Utf8}, Case{"cp437", CallerCharset::Cp437},
                 Case{"", CallerCharset::Cp437}, Case{"latin1", CallerCharset::Cp437}}) {
    SCOPED_TRACE(c.value);
    MapEnvironment environment(
        std::map<std::string, std::string>{{"LINTEL_CALLER_CHARSET", c.value}});
    EXPECT_EQ(CallerCharsetSetting(environment), c.charset);
  }
  EXPECT_EQ(CallerCharsetSetting(MapEnvironment()), CallerCharset::Cp437);
}

TEST(CallerCharsetTest, PicturesGoOutAsUtf8WhileControlsAndAsciiStay) {
  struct Case {
    const char* what;
    std::string cp437;
    std::string utf8;
  };
  // The same code range holds both pictures and live controls: 0x1c goes out as a glyph, while
  // 0x1b must stay a bare escape or ANSI sequences would break. The case with line ends gives its
  // length, 9, because its last byte is NUL and would otherwise be lost.
  const std::vector<Case> cases = {
      {"box art", "\xc9\xcd\xbb\xba\xc8\xbc", "╔═╗║╚╝"},
      {"letters and shades", "\x84\x94\x81\xe1\xb0\xdb\xff", "äöüß░█\u00a0"},
      {"glyph controls", "\x01\x03\x0e\x10\x18\x19\x1c\x1f\x7f", "☺♥♫►↑↓∟▼⌂"},
      {"an ANSI sequence", "\x1b[1;31;40mRed\x1b[0m\x1b[2J\x1b[6n",
       "\x1b[1;31;40mRed\x1b[0m\x1b[2J\x1b[6n"},
      {"line ends and controls", std::string("\r\n\b\a\f\t\v\x1a\0", 9),
       std::string("\r\n\b\a\f\t\v\x1a\0", 9)},
      {"a RIP script", "!|*|c0F|L00001010\r\n!|#|#|#\r\n", "!|*|c0F|L00001010\r\n!|#|#|#\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cp437ToCallerUtf8(c.cp437), c.utf8);
  }
  std::string ascii;
  // Stops before 0x7F, which is not sent as itself but as a picture.
  for (int b = 0x20; b < 0x7F; ++b) ascii += static_cast<char>(b);
  EXPECT_EQ(Cp437ToCallerUtf8(ascii), ascii);
}

TEST(CallerCharsetTest, EveryCodeGoesOutAsItsPictureOrItself) {
  std::string all;
  // The text already in the output shows that AppendCallerUtf8 adds to the string and does not
  // replace it.
  std::string expected = "kept";
  for (int code = 0; code < 256; ++code) {
    all += static_cast<char>(code);
    if (SentAsPicture(static_cast<uint8_t>(code))) {
      AppendUtf8(expected, Cp437ToUnicode(static_cast<uint8_t>(code)));
    } else {
      expected += static_cast<char>(code);
    }
  }
  std::string out = "kept";
  AppendCallerUtf8(out, all);
  EXPECT_EQ(out, expected);
}

TEST(CallerCharsetTest, Utf8InputBecomesCp437AndStrangersAreDropped) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp437;
  };
  // A broken sequence is dropped, but the byte that breaks it is kept: C3 followed by "A" gives
  // "A". The face has a CP437 code, 0x01, yet typing it must not produce that control.
  const std::vector<Case> cases = {
      {"ascii and controls", "Ab1 \r\x1b[A\x7f", "Ab1 \r\x1b[A\x7f"},
      {"a-umlaut", "ä", "\x84"},
      {"box and block", "═█", "\xcd\xdb"},
      {"no CP437 form", "a€b😀c", "abc"},
      {"a control's picture", "☺", ""},
      {"malformed bytes",
       "\x80\xbf\xc0\x80\xc1\xbf\xf5\xff"
       "A",
       "A"},
      {"a sequence cut short",
       "\xc3"
       "A\xe2\x95"
       "B",
       "AB"},
      {"a surrogate",
       "\xed\xa0\x80"
       "C",
       "C"},
      {"overlong",
       "\xe0\x80\xa4"
       "D",
       "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Utf8InputDecoder whole;
    std::string out;
    whole.Decode(c.utf8, out);
    EXPECT_EQ(out, c.cp437);
    // Split between every two bytes: the same.
    Utf8InputDecoder split;
    std::string pieces;
    // With "ä", sent as C3 A4, the first call can give nothing and the second must give 0x84.
    for (char byte : c.utf8) split.Decode(std::string(1, byte), pieces);
    EXPECT_EQ(pieces, c.cp437);
  }
}

}  // namespace
}  // namespace platform
