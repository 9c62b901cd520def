/*
 * Exercises InputLine against a scripted caller's line, sysop keyboard and clock. A test schedules
 * bytes and keys at offsets in milliseconds, calls Run, which blocks until InputLine returns, and
 * then compares the text left in record().inputText, the bytes sent to the caller, the screen rows
 * and the seconds that passed. Tests that loop over a table call Fresh and then RemoteCall before
 * each case, so the scripts must be laid down after those two and before Run. Where the door
 * itself is expected to end, Run is wrapped in Ended, because control then does not come back to
 * the lines after it.
 */
#include "lintel/input_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "display/write_text.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using kittest::CallerScreen;
using kittest::Count;
using kittest::Repeat;

// The eleven arguments of one InputLine call; the defaults are those of the door's menus
// without their time-out and prompt.
struct LineCall {
  // 0 sets no limit: the test with 10,000 characters and no blank gets all of them back with this
  // default.
  int16_t maxLength = 0;
  // 0 means no input time-out. The separate 300-second keyboard time-out still applies, and a
  // negative value counts like its positive one.
  int32_t timeoutSeconds = 0;
  int16_t echoColour = 3;
  int16_t echoBackground = 0;
  // With 1, reaching maxLength ends the input by itself; with 0, Enter is still needed and further
  // characters are refused.
  int16_t autoEnter = 1;
  std::string prompt{};
  int16_t promptColour = 11;
  int16_t promptBackground = 0;
  // Row and column 0 start the input where the cursor stands; the echo-off test depends on this to
  // erase text written before the call.
  int16_t row = 0;
  int16_t column = 0;
  int16_t echo = 1;
};

// What PressEnterPrompt asks for: up to 80 characters without echo.
const LineCall kEnterPromptCall{80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0};

class InputLineTest : public kittest::KitTest {
 protected:
  // Every test thus begins with a caller on the line. Tests that call Fresh must open the call
  // again themselves.
  void SetUp() override {
    KitTest::SetUp();
    RemoteCall();
  }
  // Passes the fields in InputLine's parameter order. The call returns nothing, so tests read the
  // result from record().inputText.
  void Run(const LineCall& c) {
    InputLine(session(), c.maxLength, c.timeoutSeconds, c.echoColour, c.echoBackground, c.autoEnter,
              c.prompt, c.promptColour, c.promptBackground, c.row, c.column, c.echo);
  }
  // What the caller sent that the door has not read.
  std::string Unread() {
    // Reading takes the bytes off the line, so a second call returns only what arrived in between.
    std::string rest;
    while (line().CommCharReady() == 1) rest += static_cast<char>(line().CommReadChar());
    return rest;
  }
};

TEST_F(InputLineTest, WhatEndsTheInputAndWhatIsTaken) {
  struct Case {
    const char* name;
    LineCall call;
    std::string remote;  // arrives after 0.1 s
    std::string local;   // pressed after 0.1 s
    std::string later;   // from the caller after 1 s
    int16_t useFossil;
    std::string expected;
    // What must still wait on the line after the call, which shows that InputLine stopped reading
    // at the limit: "xyz" with limit 1 leaves "yz".
    std::string unread;
  };
  // autoEnter keeps its default of 1 here, so no Enter is needed after the single character.
  LineCall limitOne{.maxLength = 1};
  LineCall limitFive{.maxLength = 5, .autoEnter = 0};
  // In the DEL case "ab" is erased by two DELs, the third finds an empty line, and "cd" loses its
  // d, leaving "c". That literal is split because "\x7fcd" would be read as one long hex escape.
  // The NUL byte is added as a std::string of its own because a C string would end at it. Of the
  // 105 characters typed against limit 100 with autoEnter, the last "word " stays unread.
  const Case cases[] = {
      {"maxLength 1 with autoEnter: the first character ends it", limitOne, "xyz", "", "", 0, "x",
       "yz"},
      {"maxLength 1 with autoEnter: Enter alone gives nothing", limitOne, "\r", "", "", 0, "", ""},
      {"maxLength 5 without autoEnter: Enter returns the five", limitFive, "abcdefg\r", "", "", 0,
       "abcde", ""},
      {"echo off", kEnterPromptCall, "secret\r", "", "", 0, "secret", ""},
      {"local and remote keys in one pass: both are taken, the local one first",
       {},
       "y",
       "x",
       "\r",
       0,
       "xy",
       ""},
      {"an 8-bit byte of the caller with a local key: the key is taken",
       {},
       "\x82",
       "x",
       "\r",
       0,
       "x",
       ""},
      {"DEL erases as backspace does",
       {},
       "ab\x7f\x7f\x7f"
       "cd\x7f\r",
       "",
       "",
       0,
       "c",
       ""},
      {"the sysop's DEL too", {}, "", "xy\x7fz\r", "", 0, "xz", ""},
      {"the sysop types for the caller", {}, "", "hi\r", "", 0, "hi", ""},
      {"FOSSIL mode: a received * never reaches the text", {}, "a*b*\r", "", "", 1, "ab", ""},
      {"direct mode keeps the *", {}, "a*b\r", "", "", 0, "a*b", ""},
      {"an arrow key from the caller: ESC ignored, [A typed", {}, "\x1b[A\r", "", "", 0, "[A", ""},
      {"8-bit and control characters are ignored",
       {},
       std::string("a\x80\xff\x01\x07\t", 6) + std::string(1, '\0') + "b\x1a\r",
       "",
       "",
       0,
       "ab",
       ""},
      {"a backspace on an empty line does nothing", {}, "\b\bab\b\bc\r", "", "", 0, "c", ""},
      {"the sysop's backspace", {}, "", "ab\bc\r", "", 0, "ac", ""},
      {"an 8-bit key of the sysop is ignored", {}, "", "\x82ok\r", "", 0, "ok", ""},
      {"maxLength counts the wrapped lines too",
       {.maxLength = 100, .autoEnter = 0},
       Repeat("word ", 30) + "\r",
       "",
       "",
       0,
       Repeat("word ", 20),
       ""},
      {"and ends a wrapped input with autoEnter",
       {.maxLength = 100},
       Repeat("word ", 21),
       "",
       "",
       0,
       Repeat("word ", 20),
       "word "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoteCall();
    record().useFossil = c.useFossil;
    line().Arrive(c.remote, In(100));
    // The same moment as the caller's bytes, so that both sides are ready in one pass and the
    // order in which they are taken shows.
    keyboard().Press(c.local, In(100));
    line().Arrive(c.later, In(1000));
    Run(c.call);
    EXPECT_EQ(record().inputText, c.expected);
    EXPECT_EQ(Unread(), c.unread);
  }
}

TEST_F(InputLineTest, PcCharactersAreKeysWhereTheKeysAreDecodedCharacters) {
  struct Case {
    const char* name;
    const char* charset;   // LINTEL_CALLER_CHARSET, nullptr: unset
    // When set, it outweighs the character set: "1" lets a CP437 caller type codes from 128 up,
    // "0" denies them to a UTF-8 caller.
    const char* eightBit;  // LINTEL_INPUT_8BIT, nullptr: unset
    std::string remote;
    std::string local;
    std::string expected;
  };
  // "Grüße ½" in CP437, then the PC blank 255 and DEL, which are no characters.
  const std::string typed =
      "Gr\x81\xe1"
      "e \xab\xff\x7f\r";
  // Where 8-bit keys count, the DEL must remove the \xab and leave the blank before it. Had 255
  // been taken as a character, the DEL would have erased that instead and \xab would remain.
  const Case cases[] = {
      {"a UTF-8 caller", "utf-8", nullptr, typed, "",
       "Gr\x81\xe1"
       "e "},
      {"a UTF-8 caller and the sysop", "utf-8", nullptr, "", typed,
       "Gr\x81\xe1"
       "e "},
      {"a CP437 caller: 128-255 ignored", nullptr, nullptr, "Gr\x84\x81n\r", "", "Grn"},
      {"a CP437 caller told otherwise", nullptr, "1", typed, "",
       "Gr\x81\xe1"
       "e "},
      {"a UTF-8 caller told otherwise", "utf-8", "0", "Gr\x84\x81n\r", "", "Grn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Both variables are set after Fresh and before RemoteCall, so they are in place when the call
    // is opened.
    if (c.charset != nullptr) io().environment.Set("LINTEL_CALLER_CHARSET", c.charset);
    if (c.eightBit != nullptr) io().environment.Set("LINTEL_INPUT_8BIT", c.eightBit);
    RemoteCall();
    line().Arrive(c.remote, In(100));
    keyboard().Press(c.local, In(100));
    Run({});
    EXPECT_EQ(record().inputText, c.expected);
    // What was taken is what the caller sees, once.
    EXPECT_EQ(CallerScreen(line().Sent()).Row(1), kittest::TrimRight(c.expected));
  }
}

TEST_F(InputLineTest, AFullLineRefusesFurtherCharactersWithABellToTheCaller) {
  // Three arrivals a second apart: five characters fill the line, two more meet it full, and Enter
  // ends it because autoEnter is off.
  line().Arrive("abcde", In(100));
  line().Arrive("fg", In(1100));
  line().Arrive("\r", In(2100));
  Run({.maxLength = 5, .autoEnter = 0});
  EXPECT_EQ(record().inputText, "abcde");
  const std::string sent = TakeSent();
  EXPECT_EQ(Count(sent, "\x07"), 2u);
  // An echoed character would stand between the m that closes a colour sequence and the next ESC,
  // so this pattern finds an echo and not a letter inside some other sequence.
  EXPECT_EQ(sent.find("mf\x1b"), std::string::npos) << "a refused character was echoed";
  EXPECT_EQ(sent.find("mg\x1b"), std::string::npos) << "a refused character was echoed";
  // The last accepted character must have been echoed before the first bell.
  EXPECT_LT(sent.rfind('e'), sent.find('\x07'));
  EXPECT_EQ(CallerScreen(sent).Row(1), "abcde");
}

TEST_F(InputLineTest, PromptWithColourCodesAndEchoWithout) {
  line().Arrive("^x^ ok\r", In(100));
  // The carets in the prompt are colour codes and take no column: "Your " covers columns 10 to 14,
  // "name" 15 to 18, ": " 19 and 20, and the echo begins at 21. The carets the caller types are
  // plain text.
  Run({.prompt = "Your ^name^: ", .row = 5, .column = 10});
  EXPECT_EQ(record().inputText, "^x^ ok");
  const std::string shown = "         Your name: ^x^ ok";
  EXPECT_EQ(Row(5), shown);
  const std::string sent = TakeSent();
  EXPECT_EQ(CallerScreen(sent).Row(5), shown);
  EXPECT_EQ(console().CellAt(5, 10).attribute, 0x0B);  // prompt colour 11
  EXPECT_EQ(console().CellAt(5, 15).attribute, 0x0C);  // "name" bright red
  EXPECT_EQ(console().CellAt(5, 21).attribute, 0x03);  // echo colour 3
  // Enter is neither echoed nor stored: the only CR is the line end.
  EXPECT_EQ(Count(sent, "\r"), 1u);
  EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
  EXPECT_EQ(record().cursorRow, 6);
  EXPECT_EQ(record().cursorCol, 1);
}

TEST_F(InputLineTest, EchoOffBackspaceStillErasesOnBothScreens) {
  // Leaves the cursor behind the Z. The unechoed "ab" does not move it, so the backspace takes b
  // from the text but wipes Z from the screens.
  display::WriteText(session(), "XYZ", {.row = 5, .column = 1});
  line().Arrive("ab\b\r", In(100));
  Run(kEnterPromptCall);
  EXPECT_EQ(record().inputText, "a");
  const std::string sent = line().Sent();
  EXPECT_EQ(Count(sent, "\b \b"), 1u);
  EXPECT_EQ(sent.find_first_of("ab"), std::string::npos) << "typed characters were echoed";
  EXPECT_EQ(Row(5), "XY");
  EXPECT_EQ(CallerScreen(sent).Row(5), "XY");
}

TEST_F(InputLineTest, WithTheLocalDisplayOffABackspaceStillMovesTheCallersCursorBack) {
  // Turns off the sysop's side only; the caller must still see every echo and erasure.
  record().displayOn = 0;
  line().Arrive("ab\bc\r", In(100));
  Run({.row = 2, .column = 1});
  EXPECT_EQ(record().inputText, "ac");
  EXPECT_EQ(CallerScreen(TakeSent()).Row(2), "ac");
  EXPECT_EQ(Row(2), "") << "nothing written locally";
}

// "word word word ...": 150 characters typed after a 13-character prompt at row 3. Row 3
// takes 65 of them (the break is at the blank before column 79), row 4 the next 75, row 5
// the last 10.
TEST_F(InputLineTest, WrapAndBackspaceAcrossRows) {
  const std::string typed = Repeat("word ", 30);
  // The prompt's 13 columns and 64 characters fill columns 1 to 77. The 65th character, the blank
  // at the break, stands in column 78 and is not seen in the row's text.
  const std::string rowThree = "Your answer: " + Repeat("word ", 12) + "word";
  // 74 visible characters; the blank after them makes the 75.
  const std::string rowFour = Repeat("word ", 14) + "word";
  struct Case {
    const char* name;
    std::string keys;
    std::string expected;
    // Where the cursor must end, both in the record and on the console. With 10 of 150 characters
    // erased, 140 = 65 + 75 remain, so it stands in row 4 at column 76.
    int row, column;
    std::string rows[3];
  };
  const Case cases[] = {
      {"typed through: the final text is unbroken",
       typed + "\r",
       typed,
       5,
       11,
       {rowThree, rowFour, "word word"}},
      {"backspacing over row 5 brings row 4 back, its blank kept",
       typed + Repeat("\b", 10) + "\r",
       typed.substr(0, 140),
       4,
       76,
       {rowThree, rowFour, ""}},
      {"and over row 4 brings row 3 back after the prompt",
       typed + Repeat("\b", 85) + "\r",
       typed.substr(0, 65),
       3,
       79,
       {rowThree, "", ""}},
      {"one more erases the blank at the break",
       typed + Repeat("\b", 86) + "X\r",
       typed.substr(0, 64) + "X",
       3,
       79,
       {rowThree + "X", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoteCall();
    record().skipInputLineBreak = 1;  // the cursor stays where Enter found it
    line().Arrive(c.keys, In(100));
    Run({.prompt = "Your answer: ", .row = 3, .column = 1});
    EXPECT_EQ(record().inputText, c.expected);
    EXPECT_EQ(record().cursorRow, c.row);
    EXPECT_EQ(record().cursorCol, c.column);
    EXPECT_EQ(console().CursorRow(), c.row);
    EXPECT_EQ(console().CursorColumn(), c.column);
    const CallerScreen caller(TakeSent());
    for (int row = 3; row <= 5; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(Row(row), c.rows[row - 3]);
      EXPECT_EQ(caller.Row(row), c.rows[row - 3]);
    }
  }
}

// Twenty wrapped lines of 75 characters are kept; the character that would need a
// twenty-first break, and every one after it, is refused with a bell.
TEST_F(InputLineTest, TheTwentyFirstWrappedLineIsRefused) {
  const std::string typed = Repeat("word ", 2000);
  line().Arrive(typed + "\r", In(100));
  Run({});
  // Twenty full lines give 1,500 characters and the last line holds 78 more, up to the column
  // before a break would be needed: 1,578 in all.
  EXPECT_EQ(record().inputText, typed.substr(0, 20 * 75 + 78));
  // One bell for each refused character: 10,000 - 1,578 = 8,422.
  EXPECT_EQ(Count(TakeSent(), "\x07"), typed.size() - (20 * 75 + 78));
}

TEST_F(InputLineTest, NoiseFromTheCallerNeverCrashesTheDoor) {
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(1994);
  std::string noise;
  while (noise.size() < 10000) {
    auto byte = static_cast<char>(random() & 0xFF);
    // A carriage return inside the noise would end the input early; only the one appended later
    // may do so.
    if (byte != '\r') noise += byte;
  }
  struct Case {
    const char* name;
    std::string bytes;
    // std::nullopt where the resulting text is not predicted; then only the range of its codes is
    // checked.
    std::optional<std::string> expected;
  };
  // The x's have no blank to break at, so the limit on wrapped lines does not cut them and all
  // 10,000 are expected.
  const Case cases[] = {
      {"10,000 bytes of binary noise", noise + "\r", std::nullopt},
      {"1,000 NUL bytes", std::string(1000, '\0') + "ok\r", "ok"},
      {"10,000 characters without a blank", std::string(10000, 'x') + "\r",
       std::string(10000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoteCall();
    line().Arrive(c.bytes, In(100));
    Run({});
    for (char byte : record().inputText) {
      // char may be signed, and a byte from 128 up would then compare as negative.
      auto code = static_cast<unsigned char>(byte);
      ASSERT_TRUE(code >= 32 && code < 128) << "code " << int{code} << " was taken";
    }
    if (c.expected) {
      EXPECT_EQ(record().inputText, *c.expected);
    }
  }
}

TEST_F(InputLineTest, TenThousandCharactersWithoutEnterEndInTheKeyboardTimeOut) {
  line().Arrive(Repeat("abc ", 2500), In(100));
  record().dropFileKind = 9;  // nothing to write back
  // Ended is true only if the door ended inside Run; an ordinary return of InputLine fails the
  // test.
  EXPECT_TRUE(Ended([&] { Run({}); }));
  EXPECT_NE(TakeSent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
}

TEST_F(InputLineTest, InputTimeOutCountsFromTheStartNotFromTheLastKey) {
  struct Case {
    int32_t timeoutSeconds;
    std::string expected;
    int32_t secondsTaken;
  };
  // The keys come at 10, 40, 70, 100 and 119.5 seconds and Enter at 200. A limit of 120 ends the
  // input at 121 although e had just arrived, and "-1" replaces the text typed so far. Limits of 0
  // and 300 let Enter end it.
  for (const Case& c : {Case{120, "-1", 121}, Case{-120, "-1", 121}, Case{0, "abcde", 200},
                        Case{300, "abcde", 200}}) {
    SCOPED_TRACE(c.timeoutSeconds);
    Fresh();
    RemoteCall();
    const int32_t start = SecondOfDay();
    int64_t at = 10000;
    for (const char* key : {"a", "b", "c", "d"}) {
      line().Arrive(key, In(at));
      at += 30000;
    }
    line().Arrive("e", In(119500));
    line().Arrive("\r", In(200000));
    Run({.timeoutSeconds = c.timeoutSeconds});
    EXPECT_EQ(record().inputText, c.expected);
    EXPECT_EQ(SecondOfDay() - start, c.secondsTaken);
    if (c.expected == "-1") {
      const std::string sent = TakeSent();
      EXPECT_NE(sent.substr(sent.size() - 2), "\r\n") << "no line break after a time-out";
    }
  }
}

// Every key of the caller restarts the 300-second keyboard time-out, whatever it does to the
// text; a line that only idles (NUL bytes) does not.
TEST_F(InputLineTest, WhatRestartsTheKeyboardTimeOut) {
  struct Case {
    const char* name;
    std::string atTwoHundred;
    bool ends;
  };
  // The first key comes at 0.1 seconds, the tested bytes at 200 and Enter at 450. If the bytes
  // restart the clock, only 250 idle seconds pass before Enter; if not, 300 run out first.
  for (const Case& c : {Case{"a character", "b", false}, Case{"a backspace", "\b", false},
                        Case{"a DEL", "\x7f", false}, Case{"an 8-bit byte", "\xe9", false},
                        Case{"NUL bytes", std::string(3, '\0'), true}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    RemoteCall();
    record().dropFileKind = 9;
    line().Arrive("a", In(100));
    line().Arrive(c.atTwoHundred, In(200000));
    line().Arrive("\r", In(450000));
    const int32_t start = SecondOfDay();
    if (c.ends) {
      EXPECT_TRUE(Ended([&] { Run({}); }));
      EXPECT_NE(TakeSent().find("Keyboard timeout"), std::string::npos);
      // 301 seconds after the last character, then the message's 3 seconds of 18 ticks.
      EXPECT_EQ(SecondOfDay() - start, 303);
    } else {
      Run({});
      // The texts differ from case to case, so only the absence of a time-out is checked.
      EXPECT_NE(record().inputText, "-1");
    }
  }
}

// The menu asks again after each 120-second input time-out; the idle clock goes on across
// the questions, so the idle caller is dropped after 300 seconds all the same.
TEST_F(InputLineTest, AQuestionAskedAgainDoesNotRestartTheKeyboardTimeOut) {
  record().dropFileKind = 9;
  // Starts the idle clock at the same second as the measurement below.
  record().lastKeySecond = SecondOfDay();
  const int32_t start = SecondOfDay();
  int asked = 0;
  EXPECT_TRUE(Ended([&] {
    // Left only when the door ends or the assertion fails; the latter returns from the lambda, and
    // Ended's result then fails the test.
    for (;;) {
      ++asked;
      Run({.timeoutSeconds = 120});
      ASSERT_EQ(record().inputText, "-1");
    }
  }));
  // The first two questions time out after about 121 and 242 seconds; the third is cut short by
  // the idle limit.
  EXPECT_EQ(asked, 3);
  EXPECT_NE(TakeSent().find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
  EXPECT_EQ(SecondOfDay() - start, 303);
}

// Chat with both sides typing at full speed: a local key and a caller's byte arrive for the
// same pass again and again; every character of both ends up in the text, in order of
// arrival, the local one first where they came together.
TEST_F(InputLineTest, BothSidesTypingAtOnceLoseNothing) {
  // Both texts are 26 characters long. The loop indexes the sysop's by the length of the caller's,
  // so it must not be the shorter one.
  const std::string callerTyped = "the caller types this line";
  const std::string sysopTyped = "and the sysop this one!!!!";
  std::string expected;
  for (size_t i = 0; i < callerTyped.size(); ++i) {
    line().Arrive(std::string(1, callerTyped[i]), In(100 + 10 * static_cast<int64_t>(i)));
    keyboard().Press(std::string(1, sysopTyped[i]), In(100 + 10 * static_cast<int64_t>(i)));
    // The expected text begins "atnhde": a from the sysop, t from the caller, and so on.
    expected += std::string(1, sysopTyped[i]) + callerTyped[i];
  }
  line().Arrive("\r", In(5000));
  Run({});
  EXPECT_EQ(record().inputText, expected);
  EXPECT_EQ(Unread(), "");
}

TEST_F(InputLineTest, LocalKeysSetTheKeyCodeAndExtendedKeysAreNotTyped) {
  keyboard().Press("a" + testsupport::ScriptedKeyboard::Extended(0x3B), In(100));
  keyboard().Press("\r", In(1000));
  Run({});
  EXPECT_EQ(record().inputText, "a");
  // The extended code sits in the high byte with a low byte of 0. It must survive the Enter
  // pressed later.
  EXPECT_EQ(static_cast<uint16_t>(record().lastKeyCode), 0x3B00) << "F1, and Enter set nothing";
}

TEST_F(InputLineTest, TheSysopsEscEndsTheLineOnlyDuringChat) {
  for (int16_t chat : {1, 0}) {
    SCOPED_TRACE(chat);
    Fresh();
    RemoteCall();
    record().chatActive = chat;
    line().Arrive("ab", In(100));
    keyboard().Press("\x1b", In(500));
    line().Arrive("\r", In(1000));
    Run({});
    // During chat the ESC replaces the "ab" already typed; otherwise it is ignored and the later
    // Enter returns "ab".
    EXPECT_EQ(record().inputText, chat == 1 ? "\x1b" : "ab");
    const std::string sent = TakeSent();
    // A line ended by ESC sends no line break, one ended by Enter does.
    EXPECT_EQ(sent.substr(sent.size() - 2) == "\r\n", chat == 0);
  }
}

TEST_F(InputLineTest, TheStatusLineIsRefreshedAtThe30SecondMark) {
  clock().SetTimeOfDay(10, 11, 50);
  RemoteCall();
  // Makes sure the old minute is on display first, so that the later check proves a refresh.
  ASSERT_EQ(Row(25).substr(74, 5), "10:11");
  line().Arrive("\r", In(15000));  // 10:12:05
  Run({});
  EXPECT_EQ(Row(25).substr(74, 5), "10:12");
}

TEST_F(InputLineTest, ACallerWhoHangsUpAtAPromptEndsTheCallQuietly) {
  const int32_t start = SecondOfDay();
  line().Arrive("ab", In(1000));
  line().HangUpAt(In(5000));
  record().dropFileKind = 9;
  EXPECT_TRUE(Ended([&] { Run({}); }));
  // The door ends in the second the line drops, without the pause that follows a keyboard
  // time-out.
  EXPECT_EQ(SecondOfDay() - start, 5);
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Wildcat!");
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos) << "no closing texts";
}

}  // namespace
}  // namespace lintel
