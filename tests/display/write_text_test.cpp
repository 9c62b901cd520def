/*
 * Checks the bytes that WriteText, LineBreaks and ClearScreen send to the caller, along with the
 * local console's contents and the cursor kept in the session record, and the text that
 * StripColourCodes leaves. A test sets flags in the record, makes a call and reads the captured
 * line through Sent, which also empties it so that the next check sees only its own output.
 * Coloured and Plain run the same text through the ANSI form and the bare form. The record carries
 * cursor and flags from one call to the next, so the order of statements inside a test matters.
 */
#include "display/write_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_services.h"

namespace display {
namespace {

// A std::string rather than a literal, so that + joins it to the literals that follow it in this
// file.
const std::string E = "\x1b";

// The ten-character sequence of a colour pair with colour on.
std::string P(int colour, int background = 0) {
  // The index is a PC text colour, whose order differs from the ANSI digits: 1 is blue (34) and 4
  // is red (31). Entries 8 to 15 repeat the hues of 0 to 7 with the bold digit 1 in front, so 12
  // is the bright form of 4. The index isn't checked, so callers must stay within 0 to 15.
  static const char* kForeground[] = {"0;30", "0;34", "0;32", "0;36", "0;31", "0;35",
                                      "0;33", "0;37", "1;30", "1;34", "1;32", "1;36",
                                      "1;31", "1;35", "1;33", "1;37"};
  // Backgrounds use the same order but have no bright half, so only 0 to 7 may be passed.
  static const char* kBackground[] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  // P(14) gives the escape character followed by [1;33;40m, and P(15, 4) ends in 1;37;41m.
  return E + "[" + kForeground[colour] + ";" + kBackground[background] + "m";
}
// Built from E, so it has to stay below E: variables at namespace scope are initialised in the
// order they appear.
const std::string R = E + "[0m";

// GoogleTest builds a new fixture for each test, so flags and cursor positions set in one test
// don't reach another.
class WriteTextTest : public ::testing::Test {
 protected:
  getsys::SessionRecord& record() { return t_.session.record; }
  // Reading is destructive: a second call without new output returns an empty string.
  std::string Sent() {
    std::string sent = t_.io.line.Sent();
    t_.io.line.ClearSent();
    return sent;
  }
  // What the caller gets for `text` at (1,1) in colour 14 with codes on: the coloured form.
  std::string Coloured(const std::string& text, WriteOptions options) {
    // The options came in by value, so fixing the position here leaves the caller's copy as it
    // was.
    options.row = 1;
    options.column = 1;
    WriteText(t_.session, text, options);
    std::string sent = Sent();
    const std::string position = E + "[1;1f";
    EXPECT_EQ(sent.substr(0, position.size()), position);
    EXPECT_EQ(sent.substr(sent.size() - R.size()), R);
    // Only the leading position and the one final reset are cut off. Expected texts can therefore
    // still end in a colour sequence, as when a segment closes at the very end of the text.
    return sent.substr(position.size(), sent.size() - position.size() - R.size());
  }
  std::string Plain(const std::string& text, const WriteOptions& options) {
    // Detection is off for this one write only. It goes back to -1, the value for yes, so that a
    // Coloured call after it gets escape sequences again.
    record().ansiDetected = 0;
    WriteText(t_.session, text, options);
    record().ansiDetected = -1;
    return Sent();
  }
  testsupport::TestSession t_;
};

TEST_F(WriteTextTest, ColourCodeGrammar) {
  // colour and blink describe the base text. coloured leaves out the position and the final reset,
  // which the helper removes.
  struct Case {
    std::string text;
    int colour;
    int blink;
    std::string coloured;
    std::string plain;
  };
  // A pair of equal code characters encloses a segment. For "a ^b^ z" in 14, the base is reset, b
  // is sent in 12, and another reset and P(14) bring the base back for " z". A leading * darkens
  // the code colour by 8, so @ goes from 11 to 3. A leading % adds blinking, and with both, in
  // either order, only the dark blinking sequence is sent.
  const Case cases[] = {
      {"hello", 14, 0, P(14) + "hello", "hello"},
      {"a ^b^ z", 14, 0, P(14) + "a " + R + P(12) + "b" + R + P(14) + " z", "a b z"},
      {"*@x@", 15, 0, P(15) + R + P(3) + "x" + R + P(15), "x"},
      {"%@x@", 15, 0, P(15) + R + P(11) + E + "[5;36;40m" + "x" + R + P(15), "x"},
      {"%*@x@", 15, 0, P(15) + R + E + "[5;36;40m" + "x" + R + P(15), "x"},
      {"*%@x@", 15, 0, P(15) + R + E + "[5;36;40m" + "x" + R + P(15), "x"},
      {"mail me @ home", 15, 0, P(15) + "mail me @ home", "mail me @ home"},
      {"Thank you for using ^TALVERN ^", 14, 0,
       P(14) + "Thank you for using " + R + P(12) + "TALVERN " + R + P(14),
       "Thank you for using TALVERN "},
      {"Please wait while |Local| reloads.", 11, 0,
       P(11) + "Please wait while " + R + P(13) + "Local" + R + P(11) + " reloads.",
       "Please wait while Local reloads."},
      // A code inside a segment splits it further in a later round; what follows the inner
      // segment takes the base colour again.
      {"@a^b^c@", 7, 0, P(7) + R + P(11) + "a" + R + P(12) + "b" + R + P(7) + "c" + R + P(7),
       "abc"},
      // Every code character and its colour.
      {"~1~`2`{3{|4|}5}", 7, 0,
       P(7) + R + P(9) + "1" + R + P(7) + R + P(10) + "2" + R + P(7) + R + P(14) + "3" + R + P(7) +
           R + P(13) + "4" + R + P(7) + R + P(15) + "5" + R + P(7),
       "12345"},
      // A code with no twin stays in both forms, also after a processed pair.
      {"^x^ @ y", 15, 0, P(15) + R + P(12) + "x" + R + P(15) + " @ y", "x @ y"},
      // Blinking base text: the rest of a segment blinks again.
      {"a^b^c", 4, 1, E + "[5;31;40ma" + R + P(12) + "b" + R + E + "[5;31;40mc", "abc"},
      {" Press (%}ENTER}) to Continue ", 12, 0,
       P(12) + " Press (" + R + P(15) + E + "[5;37;40mENTER" + R + P(12) + ") to Continue ",
       " Press (ENTER) to Continue "},
  };
  for (const Case& c : cases) {
    // The casts are needed because braces refuse to narrow an int variable to int16_t.
    WriteOptions options{.colour = static_cast<int16_t>(c.colour),
                         .blink = static_cast<int16_t>(c.blink),
                         .colourCodes = 1};
    EXPECT_EQ(Coloured(c.text, options), c.coloured) << c.text;
    EXPECT_EQ(Plain(c.text, options), c.plain) << c.text;
  }
}

TEST_F(WriteTextTest, CodesOffAndSuppressedCodesKeepTheCharacters) {
  EXPECT_EQ(Coloured("a ^b^ z", {.colour = 14}), P(14) + "a ^b^ z");
  // Set once for two writes: the first uses the flag up, so the same kind of text is coloured
  // again in the last check.
  record().suppressCodes = 1;
  // The one-shot flag skips the segment pass but the prefixes still go from the plain form.
  EXPECT_EQ(Coloured("*^b^", {.colour = 14, .colourCodes = 1}), P(14) + "*^b^");
  EXPECT_EQ(record().suppressCodes, 0);
  EXPECT_EQ(Coloured("^b^", {.colour = 14, .colourCodes = 1}), P(14) + R + P(12) + "b" + R + P(14));
}

// A dark blinking colour needs one sequence. A bright one is sent first in its steady form and
// then blinking in its dark twin: 12 gives 1;31;40 and then 5;31;40, the digits of colour 4.
TEST_F(WriteTextTest, BlinkOfDarkAndBrightColours) {
  EXPECT_EQ(Coloured("x", {.colour = 4, .blink = 1}), E + "[5;31;40mx");
  EXPECT_EQ(Coloured("x", {.colour = 12, .blink = 1}), E + "[1;31;40m" + E + "[5;31;40mx");
  EXPECT_EQ(Coloured("x", {.colour = 12, .background = 1}), E + "[1;31;44mx");
  // Colours outside the table are bright white; backgrounds outside 1-7 are black.
  EXPECT_EQ(Coloured("x", {.colour = 40, .background = 9}), E + "[1;37;40mx");
}

TEST_F(WriteTextTest, AnsiCallerGetsPositionColourAndReset) {
  WriteText(t_.session, "HELLO", {.colour = 12, .row = 5, .column = 10});
  EXPECT_EQ(Sent(), E + "[5;10f" + P(12) + "HELLO" + R);
  EXPECT_EQ(record().cursorRow, 5);
  EXPECT_EQ(record().cursorCol, 15);
  // RowText counts from 0 while screen columns count from 1, so column 10 is found at index 9. The
  // cursor ends at 10 + 5 = 15.
  EXPECT_EQ(t_.io.console.RowText(5).substr(9, 5), "HELLO");
  // The attribute holds the foreground in its low four bits and the background above them: 0x0C is
  // colour 12 on black.
  EXPECT_EQ(t_.io.console.CellAt(5, 10).attribute, 0x0C);
}

TEST_F(WriteTextTest, PlainCallerGetsTheTextAloneAndABell) {
  record().ansiDetected = 0;
  // Row and column aren't sent to this caller, but they still place the text on the local console.
  // The bell follows the text as byte 7.
  WriteText(t_.session, "HELLO", {.colour = 12, .bell = 1, .row = 5, .column = 10});
  EXPECT_EQ(Sent(), "HELLO\x07");
  EXPECT_EQ(t_.io.console.RowText(5).substr(9, 5), "HELLO");
}

TEST_F(WriteTextTest, AnsiWithoutColourSendsPositionAndPlainForm) {
  // ANSI stays detected here and only colour is off, so the position and the reset remain while
  // the code characters are removed.
  record().ansiGraphics = 0;
  WriteText(t_.session, "a ^b^", {.colour = 12, .row = 2, .column = 3, .colourCodes = 1});
  EXPECT_EQ(Sent(), E + "[2;3fa b" + R);
  // ClearScreen writes the background back into its argument, so it needs a variable. The clear
  // still sets bright white on black with colour off.
  int16_t background = 0;
  ClearScreen(t_.session, background);
  EXPECT_EQ(Sent(), E + "[1;37;40m" + E + "[2J");
}

TEST_F(WriteTextTest, CentringAndClamping) {
  struct Case {
    std::string text;
    WriteOptions options;
    int row;
    int column;  // where the text starts
  };
  // Ten characters leave 70 of the 80 columns free, and half of that is 35. For 80 characters the
  // half would be 0, which is raised to column 1. Positions past the edge are pulled back to row
  // 23 and column 80.
  const Case cases[] = {
      {std::string(10, 'x'), {.centre = 1}, 1, 35},
      {std::string(78, 'x'), {.centre = 1}, 1, 1},
      {std::string(79, 'x'), {.centre = 1}, 1, 1},
      {std::string(80, 'x'), {.centre = 1}, 1, 1},
      {std::string(81, 'x'), {.column = 7, .centre = 1}, 1, 7},  // too long: not centred
      {"x", {.row = 30, .column = 90}, 23, 80},
      {"x", {.row = -3, .column = -2}, 1, 1},
      {"x", {.centre = 2}, 1, 1},  // only exactly 1 centres
  };
  for (const Case& c : cases) {
    // Options without a row or column write at the record's cursor, and each write moves it, so it
    // is put back before every case.
    record().cursorRow = 1;
    record().cursorCol = 1;
    WriteText(t_.session, c.text, c.options);
    std::string expected = E + "[" + std::to_string(c.row) + ";" + std::to_string(c.column) + "f";
    EXPECT_EQ(Sent().substr(0, expected.size()), expected) << c.text.size();
  }
  // The column moves on by the plain length, never past 80; the row stays.
  record().cursorRow = 4;
  // 70 + 20 would be 90, which is held at 80.
  record().cursorCol = 70;
  WriteText(t_.session, std::string(20, 'y'), {});
  EXPECT_EQ(record().cursorCol, 80);
  EXPECT_EQ(record().cursorRow, 4);
}

TEST_F(WriteTextTest, HighCharactersPassUnchanged) {
  record().ansiDetected = 0;
  // These bytes are all 0x80 or above, negative where char is signed, so they would show up a
  // comparison or conversion that expects plain ASCII.
  std::string art = "\xb0\xb1\xb2\xdb\xcd\x80\x9f\xff";
  WriteText(t_.session, art, {});
  EXPECT_EQ(Sent(), art);
  EXPECT_EQ(t_.io.console.RowText(1).substr(0, art.size()), art);
}

TEST_F(WriteTextTest, CaseModes) {
  // Without ANSI the captured line holds the text alone, so the letters can be compared directly.
  record().ansiDetected = 0;
  WriteText(t_.session, "MiXeD", {.caseMode = 1});
  EXPECT_EQ(Sent(), "MIXED");
  WriteText(t_.session, "MiXeD", {.caseMode = -1});
  EXPECT_EQ(Sent(), "mixed");
}

TEST_F(WriteTextTest, LocalSessionSendsNothingAndDisplayOffShowsNothing) {
  // Even the requested line break must not reach the line in a local session.
  record().localMode = 1;
  WriteText(t_.session, "LOCAL", {.row = 3, .column = 1, .lineBreak = 1});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(t_.io.console.RowText(3).substr(0, 5), "LOCAL");
  record().localMode = 0;
  record().displayOn = 0;
  // Row 6 is used because row 3 still shows the text of the first write. The caller gets this one,
  // while the console row stays blank.
  WriteText(t_.session, "HIDDEN", {.row = 6, .column = 1});
  EXPECT_NE(Sent(), "");
  EXPECT_EQ(t_.io.console.RowText(6).substr(0, 6), std::string(6, ' '));
}

TEST_F(WriteTextTest, LineBreaksAtTheBottomSendOneExtraLineEnd) {
  // From row 22 the first break reaches row 23, the lowest, and the second can't go further: two
  // breaks send three line ends and leave the cursor at 23.
  record().cursorRow = 22;
  record().cursorCol = 40;
  LineBreaks(t_.session, 2);
  EXPECT_EQ(Sent(), "\r\n\r\n\r\n");
  EXPECT_EQ(record().cursorRow, 23);
  EXPECT_EQ(record().cursorCol, 1);

  // With a carriage return as the input text, a break on the bottom row sends no extra line end.
  record().inputText = "\r";
  LineBreaks(t_.session, 1);
  EXPECT_EQ(Sent(), "\r\n");

  // A count of zero must not even return the cursor to column 1.
  record().cursorCol = 9;
  LineBreaks(t_.session, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(record().cursorCol, 9);
}

TEST_F(WriteTextTest, ClearScreenFoldsTheBackgroundAndUsesFormFeedForPlainCallers) {
  struct Case {
    int16_t in;
    int16_t out;
  };
  // The expected values are the remainders of division by 8: 12 gives 4, 17 gives 1 and 32 gives
  // 0.
  for (Case c : {Case{3, 3}, Case{12, 4}, Case{17, 1}, Case{31, 7}, Case{32, 0}}) {
    int16_t background = c.in;
    ClearScreen(t_.session, background);
    EXPECT_EQ(background, c.out);
    EXPECT_EQ(Sent(), P(15, c.out) + E + "[2J");
  }
  record().ansiDetected = 0;
  ClearScreen(t_.session);
  EXPECT_EQ(Sent(), "\x0c");
  EXPECT_EQ(record().cursorRow, 1);
  EXPECT_EQ(record().cursorCol, 1);
}

TEST_F(WriteTextTest, StripColourCodesRemovesPrefixedCodesOnly) {
  struct Case {
    std::string text;
    int start;
    std::string expected;
  };
  // start counts from 1. In "*@a*@b" with start 3 the first prefix lies before the start and
  // stays, while the second goes. Only the prefix and the code character right after it are
  // removed, so a closing code remains. A % followed by a blank is ordinary text.
  const Case cases[] = {
      {"*@a@", 1, "a@"},         {"%*^b^", 1, "b^"},    {"*%|c|", 1, "c|"},
      {"x*@y", 1, "xy"},         {"*@a*@b", 3, "*@ab"}, {"100% sure", 1, "100% sure"},
      {"@plain@", 1, "@plain@"},
  };
  for (const Case& c : cases) {
    // The function edits its argument in place, and the table is const, so it works on a copy.
    std::string text = c.text;
    StripColourCodes(text, c.start);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace display
