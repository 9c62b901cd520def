/*
 * Checks what the sysop's keys do while the caller is answering a question: to the session record,
 * to the local screen and to the bytes sent to the caller. A test starts a call with a chosen
 * record, schedules caller input and key presses on a simulated clock, and then runs the question,
 * during which the keys are handled. Effects are read back from the record, the status rows and
 * the line. Where a key must leave something alone, the same call is run with and without it and
 * the two results are compared. The record must be set up before the first status line is drawn,
 * except where a test needs that draw to see ordinary values.
 */
#include "lintel/sysop_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "display/status_line.h"
#include "lintel/input_line.h"
#include "platform/console/local_console.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using testsupport::ScriptedKeyboard;

// The number is the key's PC scan code, needed because these keys have no character of their own.
// Esc at the end of the list does have one and is sent as that plain character.
const std::string kUp = ScriptedKeyboard::Extended(0x48);
const std::string kDown = ScriptedKeyboard::Extended(0x50);
const std::string kRight = ScriptedKeyboard::Extended(0x4D);
const std::string kLeft = ScriptedKeyboard::Extended(0x4B);
const std::string kHome = ScriptedKeyboard::Extended(0x47);
const std::string kF3 = ScriptedKeyboard::Extended(0x3D);
const std::string kF4 = ScriptedKeyboard::Extended(0x3E);
const std::string kF7 = ScriptedKeyboard::Extended(0x41);
const std::string kF8 = ScriptedKeyboard::Extended(0x42);
const std::string kF9 = ScriptedKeyboard::Extended(0x43);
const std::string kF10 = ScriptedKeyboard::Extended(0x44);
const std::string kAltX = ScriptedKeyboard::Extended(0x2D);
const std::string kAltN = ScriptedKeyboard::Extended(0x31);
const std::string kEsc = "\x1b";

using RecordSetup = std::function<void(getsys::SessionRecord&)>;

// The record fields the sysop's keys may change, for comparing two runs.
auto KeyFields(const getsys::SessionRecord& r) {
  // The order matters: the overflow test reads positions 0 and 1 by index and expects the time
  // adjustment and the security level there. Add new fields at the end.
  return std::make_tuple(r.sysopTimeAdjust, r.securityLevel, r.printerOn, r.pageBell, r.callerAlarm,
                         r.displayOn, r.sysopFlag, r.helpLineShown, r.chatActive, r.minutesLeft,
                         r.inputText, r.cursorRow, r.cursorCol);
}

// Every test begins with a call already started by SetUp. A test that needs other record values
// calls Start again, which replaces that call.
class SysopKeysTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Start({});
  }

  // A new call in a new world; `setup` changes the record before the first status line.
  void Start(const RecordSetup& setup) {
    // The order is fixed: a fresh world, the call, the defaults, then the test's own changes, so
    // that `setup` can override a default. Drawing comes last so that the first status line
    // already shows the changed values.
    Fresh();
    RemoteCall();
    record().securityLevel = 10;
    record().sysopFlag = " ";
    record().dropFileKind = getsys::kGtuserBbs;
    // SetUp and some tests pass an empty function, and calling an empty std::function would throw.
    if (setup) setup(record());
    display::DrawStatusLine(session());
  }

  // The menu question of the door: prompt at row 21, column 4.
  void Ask() { InputLine(session(), 0, 120, 3, 0, 1, "YOUR ANSWER =====> ", 11, 0, 21, 4, 1); }

  // The caller types "ab", the sysop presses `keys`, the caller types "c" and Enter.
  void AskWithKeys(const std::vector<std::string>& keys) {
    // The sysop's keys fall between the caller's "b" and "c", with a partly typed answer on the
    // screen. If a key disturbed that answer, inputText would no longer end as "abc".
    line().Arrive("a", In(50));
    line().Arrive("b", In(60));
    for (size_t i = 0; i < keys.size(); ++i) {
      // Presses are 10 ms apart, so two keys come at 100 and 110, long before the caller goes on
      // at 3000.
      keyboard().Press(keys[i], In(100 + 10 * static_cast<int64_t>(i)));
    }
    line().Arrive("c", In(3000));
    line().Arrive("\r", In(4000));
    Ask();
  }

  // Holds its own copies of the text, screen and fields, because a comparison needs the first
  // run's result after the second run has replaced the session.
  struct Outcome {
    std::string sent;
    platform::ScreenImage screen;
    decltype(KeyFields(getsys::SessionRecord{})) fields;
  };
  // Starts a new call for each run, so two runs with the same `setup` differ only in the keys
  // pressed.
  Outcome Run(const RecordSetup& setup, const std::vector<std::string>& keys) {
    Start(setup);
    AskWithKeys(keys);
    return {line().Sent(), console().ReadScreen(), KeyFields(record())};
  }

  // RowText is indexed from 0 while screen columns count from 1, so offset 70 is column 71. The
  // number is right-aligned in three places, as in " 30".
  std::string MinutesLeftShown() { return console().RowText(25).substr(70, 3); }
  char FlagShown() { return static_cast<char>(console().CellAt(24, 74).character); }
  bool HelpShown() { return console().RowText(25).starts_with("  F3=Print["); }
};

TEST_F(SysopKeysTest, KeysNotInTheTableDoNothing) {
  const RecordSetup none;
  // Only the flag is set and no chat is running, so this shows that F10 is refused because of
  // chatActive itself.
  const RecordSetup inChat = [](getsys::SessionRecord& r) { r.chatActive = 1; };
  const RecordSetup doorSys = [](getsys::SessionRecord& r) { r.dropFileKind = getsys::kDoorSys; };
  struct Case {
    const char* what;
    std::string key;
    RecordSetup setup;
  };
  const Case cases[] = {
      {"F1", ScriptedKeyboard::Extended(0x3B), none},
      {"F2", ScriptedKeyboard::Extended(0x3C), none},
      {"F6", ScriptedKeyboard::Extended(0x40), none},
      {"F11", ScriptedKeyboard::Extended(0x85), none},
      {"Shift-F1", ScriptedKeyboard::Extended(0x54), none},
      {"End", ScriptedKeyboard::Extended(0x4F), none},
      {"PgUp", ScriptedKeyboard::Extended(0x49), none},
      {"PgDn", ScriptedKeyboard::Extended(0x51), none},
      {"Ins", ScriptedKeyboard::Extended(0x52), none},
      {"Del", ScriptedKeyboard::Extended(0x53), none},
      {"Alt-A", ScriptedKeyboard::Extended(0x1E), none},
      {"Ctrl-A", "\x01", none},
      {"Tab", "\t", none},
      {"ESC outside chat", kEsc, none},
      {"F10 during chat", kF10, inChat},
      {"ALT-X in a DOOR.SYS session", kAltX, doorSys},
      {"ALT-N in a DOOR.SYS session", kAltN, doorSys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run without the key is the yardstick: the question itself sends text and moves the
    // cursor, so an unchanged result can only be judged against a run with the same caller input.
    const Outcome without = Run(c.setup, {});
    const Outcome with = Run(c.setup, {c.key});
    EXPECT_EQ(with.sent, without.sent);
    EXPECT_EQ(with.screen, without.screen);
    EXPECT_EQ(with.fields, without.fields);
    // The record now belongs to the second run, the one with the key.
    EXPECT_EQ(record().inputText, "abc");
  }
}

TEST_F(SysopKeysTest, TheCallerNeverSeesAKeyAndTheTypedTextStays) {
  // ALT-X and ALT-N do nothing in a DOOR.SYS session, so they are tried with a kind for which they
  // change the flag. Otherwise these two cases would pass without testing anything.
  const RecordSetup pcboard = [](getsys::SessionRecord& r) {
    r.dropFileKind = getsys::kPcboardSys;
  };
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    RecordSetup setup;
  };
  const Case cases[] = {
      {"Up", {kUp}, {}},           {"Down", {kDown}, {}},
      {"Right", {kRight}, {}},     {"Left", {kLeft}, {}},
      {"HOME", {kHome}, {}},       {"F3", {kF3}, {}},
      {"F4", {kF4}, {}},           {"F7", {kF7}, {}},
      {"F9", {kF9}, {}},           {"F9 twice", {kF9, kF9}, {}},
      {"ALT-X", {kAltX}, pcboard}, {"ALT-N", {kAltN}, pcboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string without = Run(c.setup, {}).sent;
    const Outcome with = Run(c.setup, c.keys);
    // Only the bytes sent are compared here, since these keys are allowed to change the local
    // screen and the record.
    EXPECT_EQ(with.sent, without);
    EXPECT_EQ(record().inputText, "abc");
  }
}

TEST_F(SysopKeysTest, TimeAndLevelKeysChangeTheRecordAndTheStatusLine) {
  // The adjustment is subtracted from the caller's time, so its sign runs against the minutes
  // shown. Up takes 5 off it and Down adds 5: two Ups give -10 and 30 + 10 = 40 minutes, while Up,
  // Down, Down gives 5 and 30 - 5 = 25. Right and Left move the level by 1 from the 10 set in
  // Start.
  struct Case {
    std::vector<std::string> keys;
    int16_t adjust;
    int32_t level;
    const char* minutesLeft;
  };
  const Case cases[] = {
      {{kUp, kUp}, -10, 10, " 40"},
      {{kDown}, 5, 10, " 25"},
      {{kUp, kDown, kDown}, 5, 10, " 25"},
      {{kRight, kRight, kRight}, 0, 13, " 30"},
      {{kLeft}, 0, 9, " 30"},
      {{}, 0, 10, " 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keys.size() << " keys, adjust " << c.adjust);
    Start([](getsys::SessionRecord& r) { r.minutesAtStart = 30; });
    EXPECT_EQ(MinutesLeftShown(), " 30");
    AskWithKeys(c.keys);
    EXPECT_EQ(record().sysopTimeAdjust, c.adjust);
    EXPECT_EQ(record().securityLevel, c.level);
    EXPECT_EQ(MinutesLeftShown(), c.minutesLeft);
    // The space after the number makes the match exact; without it, level 10 would also be found
    // in "Sec(0)=100".
    EXPECT_NE(console().RowText(25).find("Sec(0)=" + std::to_string(c.level) + " "),
              std::string::npos)
        << console().RowText(25);
  }
}

TEST_F(SysopKeysTest, TheLevelMayGoBelowZero) {
  Start([](getsys::SessionRecord& r) { r.securityLevel = 0; });
  AskWithKeys({kLeft, kLeft});
  EXPECT_EQ(record().securityLevel, -2);
  EXPECT_NE(console().RowText(25).find("Sec(0)=-2 "), std::string::npos);
}

TEST_F(SysopKeysTest, DownUntilFewerThanTwoMinutesEndsTheCallAtTheNextPoll) {
  // 12 minutes less two Down presses leaves 2: the call goes on.
  Start([](getsys::SessionRecord& r) { r.minutesAtStart = 12; });
  AskWithKeys({kDown, kDown});
  EXPECT_EQ(record().minutesLeft, 2);
  EXPECT_EQ(record().inputText, "abc");

  // 11 minutes leaves 1: the next pass ends the call, before the caller types on.
  Start([](getsys::SessionRecord& r) { r.minutesAtStart = 11; });
  // The second of the two presses comes at 100 + 10 = 110. The time is worked out before the
  // question runs, because the clock moves on during it.
  const int64_t lastKeyAt = In(110);
  EXPECT_TRUE(Ended([&] { AskWithKeys({kDown, kDown}); }));
  EXPECT_EQ(record().minutesLeft, 1);
  // The clock still stands at the second press, so the call ended there and did not wait for the
  // caller's "c" at 3000.
  EXPECT_EQ(Ms(), lastKeyAt);
  EXPECT_NE(line().Sent().find("Sorry, but your time has expired!"), std::string::npos);
  EXPECT_NE(line().Sent().find("Thank you for using"), std::string::npos);
  EXPECT_EQ(line().CloseCount(), 1);
}

TEST_F(SysopKeysTest, ToggleKeysFlipTheirFlagAndShowItOnTheHelpDisplay) {
  struct Case {
    std::string key;
    // A pointer to member lets one loop set and check a different record field for each key.
    int16_t getsys::SessionRecord::*field;
    // Counted from 1, as on the screen. The help row begins with the 11 characters "  F3=Print[",
    // which puts the F3 marker in column 12.
    size_t markerColumn;
  };
  const Case keys[] = {
      {kF3, &getsys::SessionRecord::printerOn, 12},
      {kF4, &getsys::SessionRecord::pageBell, 24},
      {kF7, &getsys::SessionRecord::callerAlarm, 47},
  };
  struct Value {
    int16_t before, after;
    char marker;
  };
  // Only -1 counts as on and turns to 0; the other values tried, 0, 1 and 5, turn to -1. A bitwise
  // NOT would not do, since it makes -2 of 1 and -6 of 5.
  const Value values[] = {{1, -1, 'Y'}, {-1, 0, 'N'}, {0, -1, 'Y'}, {5, -1, 'Y'}};
  for (const Case& c : keys) {
    for (const Value& v : values) {
      // Pressed alone, the key has to bring the help display up itself. After HOME the display is
      // already up, and the key must not switch it off as a second HOME would.
      for (bool helpFirst : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "column " << c.markerColumn << " from " << v.before
                                          << (helpFirst ? ", help display already up" : ""));
        Start([&](getsys::SessionRecord& r) { r.*c.field = v.before; });
        // With the help display up, it stays and shows the new marker.
        AskWithKeys(helpFirst ? std::vector<std::string>{kHome, c.key}
                              : std::vector<std::string>{c.key});
        EXPECT_EQ(record().*c.field, v.after);
        EXPECT_EQ(record().helpLineShown, 1);
        EXPECT_TRUE(HelpShown()) << console().RowText(25);
        EXPECT_EQ(console().RowText(25)[c.markerColumn - 1], v.marker) << console().RowText(25);
      }
    }
  }
}

TEST_F(SysopKeysTest, HomeTwiceShowsTheHelpAndThenTheStatusAgain) {
  EXPECT_FALSE(HelpShown());
  AskWithKeys({kHome});
  EXPECT_EQ(record().helpLineShown, 1);
  EXPECT_TRUE(HelpShown()) << console().RowText(25);
  // No new call is started in between, so the help state has to last from one question to the next
  // for this HOME to turn it off.
  AskWithKeys({kHome});
  EXPECT_EQ(record().helpLineShown, 0);
  EXPECT_FALSE(HelpShown());
  EXPECT_NE(console().RowText(25).find("HOME=Help"), std::string::npos) << console().RowText(25);
}

TEST_F(SysopKeysTest, AltXAndAltNSetThePcboardFlagOnTheStatusLine) {
  Start([](getsys::SessionRecord& r) { r.dropFileKind = getsys::kPcboardSys; });
  EXPECT_EQ(FlagShown(), ' ');
  struct Step {
    std::string key;
    const char* flag;
  };
  // The steps share one call, so each starts from the flag the last one left. A key clears its own
  // letter and replaces the other one directly: X goes to N with no blank step between, and N goes
  // to X in the same way.
  const Step steps[] = {{kAltX, "X"}, {kAltX, " "}, {kAltX, "X"}, {kAltN, "N"},
                        {kAltN, " "}, {kAltN, "N"}, {kAltX, "X"}};
  for (const Step& s : steps) {
    AskWithKeys({s.key});
    EXPECT_EQ(record().sysopFlag, s.flag);
    EXPECT_EQ(FlagShown(), s.flag[0]);
  }
}

TEST_F(SysopKeysTest, AltXWithTheDisplayOffChangesTheFlagButDrawsNothing) {
  Start([](getsys::SessionRecord& r) {
    r.dropFileKind = getsys::kUsersSys;
    r.displayOn = 0;
  });
  // Taken after Start, so the comparison covers the key press and also the question's own output,
  // neither of which may reach the local screen.
  const platform::ScreenImage before = console().ReadScreen();
  AskWithKeys({kAltX});
  EXPECT_EQ(record().sysopFlag, "X");
  EXPECT_EQ(console().ReadScreen(), before);
}

TEST_F(SysopKeysTest, F9TurnsTheLocalDisplayOffAndOnAgain) {
  // Puts something in the text window, so that the blank rows checked below prove that F9 cleared
  // it. When the display comes back on, row 5 must still be empty.
  console().WriteCell(5, 5, 'M', 0x07);
  // Off: the local screen is blank and stays so, also across the status refresh at 10:11:30,
  // while the caller's output goes on.
  line().Arrive("xyz", In(200));
  // The late Enter keeps the question open across that refresh, which would otherwise fall after
  // the test had stopped looking.
  line().Arrive("\r", In(40000));
  keyboard().Press(kF9, In(100));
  Ask();
  EXPECT_EQ(record().displayOn, 0);
  for (int row = 1; row <= platform::kScreenRows; ++row) EXPECT_EQ(Row(row), "") << row;
  EXPECT_FALSE(console().CursorVisible());
  EXPECT_EQ(record().inputText, "xyz");
  EXPECT_EQ(kittest::CallerScreen(line().Sent()).Row(21), "   YOUR ANSWER =====> xyz");

  // On: the status rows come back; the text window fills only with new output.
  line().Arrive("w", In(200));
  line().Arrive("\r", In(300));
  keyboard().Press(kF9, In(100));
  Ask();
  EXPECT_EQ(record().displayOn, -1);
  EXPECT_NE(console().RowText(24).find("John Doe"), std::string::npos) << console().RowText(24);
  EXPECT_NE(console().RowText(25).find("HOME=Help"), std::string::npos) << console().RowText(25);
  for (int row = 1; row <= 23; ++row) {
    // The prompt went out while the display was still off, so it is missing locally. It starts in
    // column 4 and is 19 characters long, which puts the answer in column 23: 22 blanks and then
    // the "w" typed after F9.
    EXPECT_EQ(Row(row), row == 21 ? std::string(22, ' ') + "w" : "") << row;
  }
  // The text window must end at row 23 again, or scrolling output would run over the status in
  // rows 24 and 25.
  EXPECT_EQ(console().TextWindowBottom(), 23);
  EXPECT_TRUE(console().CursorVisible());
}

TEST_F(SysopKeysTest, F8EndsTheCallWithTheClosingTexts) {
  const int64_t pressedAt = In(100);
  keyboard().Press(kF8, pressedAt);
  line().Arrive("ab", In(50));
  // The Enter is due long after F8, so the question cannot have ended in the normal way when the
  // clock is checked below.
  line().Arrive("\r", In(4000));
  EXPECT_TRUE(Ended([&] { Ask(); }));
  EXPECT_EQ(Ms(), pressedAt) << "at once";
  const std::string& sent = line().Sent();
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  EXPECT_NE(sent.find("reloads."), std::string::npos);
  EXPECT_EQ(line().CloseCount(), 1);
}

TEST_F(SysopKeysTest, TimeOrLevelPastItsFieldIsAnOverflowError) {
  struct Case {
    const char* what;
    std::string key;
    RecordSetup setup;
  };
  // Each value is within one key press of its field's limit: 32763 + 5 = 32768 is one more than an
  // int16_t holds, and -32764 - 5 = -32769 is one less. The level moves by 1, so it starts exactly
  // at the int32_t limits.
  const Case cases[] = {
      {"Down", kDown, [](getsys::SessionRecord& r) { r.sysopTimeAdjust = 32763; }},
      {"Up", kUp, [](getsys::SessionRecord& r) { r.sysopTimeAdjust = -32764; }},
      {"Right", kRight,
       [](getsys::SessionRecord& r) { r.securityLevel = std::numeric_limits<int32_t>::max(); }},
      {"Left", kLeft,
       [](getsys::SessionRecord& r) { r.securityLevel = std::numeric_limits<int32_t>::min(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start({});
    // After the first status line, so the time limit does not end the call first.
    c.setup(record());
    // Taken after the extreme value is set, so the checks at the end show that the failed key
    // press left that value in place and stored no wrapped result.
    const auto fieldsBefore = KeyFields(record());
    keyboard().Press(c.key);
    EXPECT_TRUE(Ended([&] { Ask(); }));
    EXPECT_EQ(record().errorCode, platform::kOverflow);
    EXPECT_EQ(ErrorLog(), std::vector<std::string>{
                              LoggedNow(platform::kOverflow, platform::location::kSysopKeys)});
    EXPECT_EQ(std::get<0>(KeyFields(record())), std::get<0>(fieldsBefore));
    EXPECT_EQ(std::get<1>(KeyFields(record())), std::get<1>(fieldsBefore));
  }
}

}  // namespace
}  // namespace lintel
