#include "getsys/drop_file_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "getsys/drop_file_helpers.h"

namespace getsys {
namespace {

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string cp437;
};

class DropFileDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Every line comes out in CP437; what has no CP437 form or is not UTF-8 shows as '?', and the
// bytes as read go back unchanged.
TEST_P(DropFileDecodeTest, DecodesAndGivesTheBytesBack) {
  const DecodeCase& c = GetParam();
  DropFileText text;
  text.utf8 = true;
  EXPECT_EQ(DecodeDropFileLine(text, 3, c.bytes), c.cp437);
  EXPECT_EQ(EncodeDropFileLine(text, 3, c.cp437), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DropFileDecodeTest,
    ::testing::Values(DecodeCase{"Ascii", "John Doe", "John Doe"},
                      DecodeCase{"Accents", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m",
                                 "Zo\x89 \x8Fngstr\x94m"},
                      DecodeCase{"NoCp437Form", "Zo\xC3\xAB \xE5\x8C\x97", "Zo\x89 ?"},
                      DecodeCase{"PictureOfAControl", "\xE2\x98\xBA!", "?!"},
                      DecodeCase{"Overlong",
                                 "a\xC0\xAF"
                                 "b",
                                 "a??b"},
                      DecodeCase{"OverlongThreeBytes", "\xE0\x80\xAF", "?"},
                      DecodeCase{"Surrogate", "x\xED\xA0\x80y", "x?y"},
                      DecodeCase{"CutThenAscii",
                                 "\xC3"
                                 "A",
                                 "?A"},
                      DecodeCase{"CutThenLead", "\xE5\x8C\xC3\xAB", "?\x89"},
                      DecodeCase{"CutThenStray", "\xE5\x8C\xFF", "??"},
                      DecodeCase{"CutAtTheEnd", "Zo\xC3", "Zo?"},
                      DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80", "?"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DropFileCharsetTest, AChangedLineKeepsTheCharactersTheDoorDidNotTouch) {
  DropFileText text;
  text.utf8 = true;
  const std::string read = DecodeDropFileLine(text, 10, "Zo\xC3\xAB \xE5\x8C\x97");
  // The event list upper-cases the name (ASCII only).
  EXPECT_EQ(EncodeDropFileLine(text, 10, UpperCase(read)), "ZO\xC3\xAB \xE5\x8C\x97");
  // A new value of another length is written in UTF-8.
  EXPECT_EQ(EncodeDropFileLine(text, 10, "Zo\x89"), "Zo\xC3\xAB");
  // A line that was not read, or read on another line, is written in UTF-8.
  EXPECT_EQ(EncodeDropFileLine(text, 11, "Zo\x89 ?"), "Zo\xC3\xAB ?");
}

TEST(DropFileCharsetTest, ACp437FileStaysAsItIs) {
  DropFileText text;
  const std::string bytes = "Zo\x89 \xC3\xAB";
  EXPECT_EQ(DecodeDropFileLine(text, 1, bytes), bytes);
  EXPECT_EQ(EncodeDropFileLine(text, 1, bytes), bytes);
  EXPECT_TRUE(text.cp437AsRead.empty());
}

}  // namespace
}  // namespace getsys
