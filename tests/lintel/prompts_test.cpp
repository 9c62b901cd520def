/*
 * Scripts what the caller or the sysop types, runs one of the two keyboard prompts, then reads the
 * session record, the bytes sent and the screens. Keys are queued before the call, because a
 * prompt returns only once it has its answer. The bytes sent are also replayed through
 * CallerScreen, so that the caller's rows can be checked as well as the sysop's. Every test starts
 * as a remote call; some then switch the record to a plain caller or a local session.
 */
#include "lintel/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "display/write_text.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using kittest::CallerScreen;
using kittest::Count;

class PromptsTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    RemoteCall();
  }
  // Puts both cursors at (row, column) with some text before it.
  void TextUpTo(int16_t row, int16_t column) {
    // Column 10 writes nine dots in columns 1 to 9 and leaves the cursors on column 10. The column
    // must be at least 1: with 0 the cast would turn -1 into a huge length.
    display::WriteText(session(), std::string(static_cast<size_t>(column - 1), '.'),
                       {.row = row, .column = 1});
  }
  // Drains the line byte by byte, so a test can tell which typed keys the prompt left for the next
  // read.
  std::string Unread() {
    std::string rest;
    while (line().CommCharReady() == 1) rest += static_cast<char>(line().CommReadChar());
    return rest;
  }
};

TEST_F(PromptsTest, EnterPromptForAnAnsiCallerIsCentredOnRow23AndRemovedAfterwards) {
  TextUpTo(10, 10);
  line().Arrive("abc\r", In(100));
  PressEnterPrompt(session());
  EXPECT_EQ(record().inputText, "abc");
  EXPECT_EQ(record().skipInputLineBreak, 0);
  EXPECT_EQ(record().cursorRow, 10);
  EXPECT_EQ(record().cursorCol, 10);
  const std::string sent = TakeSent();
  // " Press (ENTER) to Continue " is 27 characters: column 26.
  const size_t prompt = sent.find("\x1b[23;26f");
  ASSERT_NE(prompt, std::string::npos) << sent;
  EXPECT_NE(sent.find("ENTER", prompt), std::string::npos);
  EXPECT_EQ(Count(sent, "\x1b[0K"), 2u) << "row 23 cleared before and after";
  const CallerScreen caller(sent);
  EXPECT_EQ(caller.Row(23), "") << "the prompt is removed again";
  EXPECT_EQ(caller.Row(10), ".........");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(sent.find("abc"), std::string::npos) << "the typing is not echoed";
}

TEST_F(PromptsTest, EnterPromptForAPlainCaller) {
  record().ansiDetected = 0;
  struct Case {
    int16_t row;
    std::string expected;
  };
  const std::string text = std::string(27, ' ') + " Press (ENTER) to Continue ";
  // The row decides the line ends before the prompt: one from row 10, two from row 23. The 27
  // spaces do the centring, as the plain caller is sent no cursor sequence.
  for (const Case& c : {Case{10, "\r\n" + text}, Case{23, "\r\n\r\n" + text}}) {
    SCOPED_TRACE(c.row);
    record().cursorRow = c.row;
    record().cursorCol = 5;
    line().Arrive("ok\r", In(100));
    PressEnterPrompt(session());
    EXPECT_EQ(record().inputText, "ok");
    EXPECT_EQ(TakeSent(), c.expected) << "nothing echoed, no line end after Enter";
  }
}

TEST_F(PromptsTest, EnterPromptTakesUpTo80CharactersAndOnlyEnterEndsIt) {
  // The 81 characters come long before Enter, so the 60,000 ms measured at the end show that a
  // full input does not end the prompt.
  line().Arrive(std::string(81, 'x'), In(100));
  line().Arrive("\r", In(60000));
  const int64_t before = Ms();
  PressEnterPrompt(session());
  EXPECT_EQ(record().inputText, std::string(80, 'x'));
  EXPECT_EQ(Count(TakeSent(), "\x07"), 1u) << "the 81st is refused with a bell";
  EXPECT_EQ(Ms() - before, 60000);
}

TEST_F(PromptsTest, OneKeyEndsThePageOrExitPromptUnechoed) {
  struct Case {
    std::string keys;
    std::string expected;
    std::string unread;
  };
  // With "xy" the x is the answer and the y stays on the line; Enter alone gives an empty answer.
  for (const Case& c : {Case{"E", "E", ""}, Case{"e", "e", ""}, Case{"\r", "", ""},
                        Case{"xy", "x", "y"}, Case{"\r\r", "", "\r"}}) {
    SCOPED_TRACE(c.keys);
    Fresh();
    RemoteCall();
    TextUpTo(10, 10);
    line().ClearSent();
    line().Arrive(c.keys, In(100));
    PressEnterOrExitPrompt(session());
    EXPECT_EQ(record().inputText, c.expected);
    EXPECT_EQ(Unread(), c.unread);
    EXPECT_EQ(record().skipInputLineBreak, 0);
    const std::string sent = TakeSent();
    const std::string plain = " Press (ENTER) to Continue or (E) to Exit ";
    // With its outer blanks the text is 42 characters, so (80 - 42) / 2 puts it at column 19.
    const std::string at = "\x1b[23;" + std::to_string((80 - plain.size()) / 2) + "f";
    EXPECT_NE(sent.find(at), std::string::npos) << sent;
    EXPECT_EQ(Count(sent, "x"), 1u) << "only the x of Exit: the key is not echoed";
    EXPECT_EQ(CallerScreen(sent).Row(23), "") << "the prompt is removed again";
  }
}

TEST_F(PromptsTest, PageOrExitPromptForAPlainCaller) {
  record().ansiDetected = 0;
  record().cursorRow = 10;
  line().Arrive("x", In(100));
  PressEnterOrExitPrompt(session());
  EXPECT_EQ(record().inputText, "x");
  const std::string sent = TakeSent();
  // The 40 characters without outer blanks are centred by (80 - 40) / 2 = 20 spaces.
  const std::string text = std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit";
  const size_t at = sent.find(text);
  ASSERT_NE(at, std::string::npos) << sent;
  EXPECT_EQ(sent.substr(at + text.size(), 2), "\r\n");
  EXPECT_EQ(sent.find('x', at + text.size()), std::string::npos) << "the key is not echoed";
}

TEST_F(PromptsTest, TheSysopCanAnswerInALocalSession) {
  record().localMode = 1;
  keyboard().Press("e", In(100));
  PressEnterOrExitPrompt(session());
  EXPECT_EQ(record().inputText, "e");
  keyboard().Press("\r", In(100));
  PressEnterPrompt(session());
  EXPECT_EQ(record().inputText, "");
  EXPECT_EQ(TakeSent(), "");
}

}  // namespace
}  // namespace lintel
