/*
 * Drives CheckTimeouts to its different results: the session ends on an idle keyboard or a spent
 * time limit, a quiet line is closed and opened again, or nothing happens. HandleCarrierLoss is
 * then run by itself. A typical case starts a remote call, adjusts the record or the clock, passes
 * the second of the day of the last key, and compares the bytes sent, the line's open and close
 * counts, the screen and the time passed. Calls that must end the session run inside Ended. Record
 * settings come after the new call has been made, because that starts from a fresh state.
 */
#include "lintel/check_timeouts.h"

#include <gtest/gtest.h>

#include <string>

#include "getsys/session_record.h"
#include "lintel/input_line.h"
#include "platform/line/serial_line.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using testsupport::CommOpenCall;

class CheckTimeoutsTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Call();
  }
  // A remote call whose end writes nothing back and never waits.
  void Call() {
    RemoteCall();
    record().dropFileKind = getsys::kGtuserBbs;
  }
  // Loops use this for each case, so that close counts, sent bytes and a changed record do not
  // carry over from the case before.
  void NewCall() {
    Fresh();
    Call();
  }
  // CheckTimeouts with the last key `idleSeconds` ago.
  void CheckAfterIdle(int32_t idleSeconds) {
    // The clock must stand more than idleSeconds past midnight: a result of 0 would be taken as
    // "now", and an earlier one would be negative. A named variable is needed because
    // CheckTimeouts can write the last key back.
    int32_t lastKey = SecondOfDay() - idleSeconds;
    CheckTimeouts(session(), lastKey);
  }
  // The caller's line as start-up opened it (ScriptedLine records the status word as given).
  CommOpenCall StartupOpen() {
    // Only the second and the last value depend on the driver: the FOSSIL status with 1, or the
    // interrupt number with 0. The idle re-open must repeat exactly this call.
    const getsys::SessionRecord& r = record();
    if (r.useFossil == 1) return {r.commPort, r.fossilStatus, 0, 0, 0, 3, 1};
    return {r.commPort, r.irqNumber, 0, 0, 0, 3, 0};
  }
};

TEST_F(CheckTimeoutsTest, KeyboardTimeOutAfterMoreThan300IdleSeconds) {
  struct Case {
    int lastHour, lastMinute, lastSecond;
    int nowHour, nowMinute, nowSecond;
    bool ends;
  };
  // The limit itself does not end the call, one second more does. Across midnight a day has to be
  // added: 23:59:00 is second 86340 and 00:04:00 is second 240, so the idle time is 240 - 86340 +
  // 86400 = 300.
  const Case cases[] = {
      {10, 0, 0, 10, 5, 0, false},  // 300 s
      {10, 0, 0, 10, 5, 1, true},   // 301 s
      {23, 59, 0, 0, 4, 0, false},  // 300 s across midnight
      {23, 59, 0, 0, 4, 1, true},   // 301 s across midnight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nowHour << ":" << c.nowMinute << ":" << c.nowSecond);
    NewCall();
    clock().SetTimeOfDay(c.nowHour, c.nowMinute, c.nowSecond);
    int32_t lastKey = c.lastHour * 3600 + c.lastMinute * 60 + c.lastSecond;
    const int64_t before = Ms();
    if (!c.ends) {
      CheckTimeouts(session(), lastKey);
      EXPECT_EQ(TakeSent().find("Keyboard timeout"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(Ended([&] { CheckTimeouts(session(), lastKey); }));
    const std::string sent = TakeSent();
    // Centred, red, with a bell, after two line breaks; 3 s later the closing texts.
    const std::string message = "Keyboard timeout after 5.0 minutes . . .";
    const size_t at = sent.find(message);
    ASSERT_NE(at, std::string::npos) << sent;
    EXPECT_EQ(sent.substr(0, 4), "\r\n\r\n");
    // The two line breaks lead from row 1 to row 3. The message has 40 characters, so centring it
    // on 80 columns leaves 20, the column in the cursor command.
    EXPECT_NE(sent.find("\x1b[3;20f\x1b[1;31;40m" + message + "\x1b[0m\x07"), std::string::npos)
        << sent;
    EXPECT_NE(sent.find("Thank you for using", at), std::string::npos) << "ends with mode Y";
    // Three seconds of 18 ticks are 54 ticks of about 54.9 ms, some 2966 ms, which falls inside
    // these bounds.
    EXPECT_GE(Ms() - before, 2900);
    EXPECT_LE(Ms() - before, 3000);
  }
}

TEST_F(CheckTimeoutsTest, KeyboardTimeOutBelow60SecondsIsTakenAs300) {
  struct Case {
    int16_t setting;
    int32_t idle;
    int16_t after;
    const char* text;  // empty: no time-out
  };
  // A setting of 59 is replaced by 300, so 200 idle seconds pass without an end, while 60 is kept
  // and ends at 61. The minutes in the text are cut, not rounded: 100 / 60 = 1.666 shows as 1.66.
  // With a setting of 100, exactly 100 idle seconds are still allowed.
  const Case cases[] = {
      {0, 301, 300, "Keyboard timeout after 5.0 minutes . . ."},
      {59, 200, 300, ""},
      {60, 61, 60, "Keyboard timeout after 1.0 minutes . . ."},
      {90, 91, 90, "Keyboard timeout after 1.50 minutes . . ."},
      {100, 101, 100, "Keyboard timeout after 1.66 minutes . . ."},
      {100, 100, 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " idle " << c.idle);
    NewCall();
    record().keyboardTimeoutSeconds = c.setting;
    if (std::string(c.text).empty()) {
      CheckAfterIdle(c.idle);
    } else {
      EXPECT_TRUE(Ended([&] { CheckAfterIdle(c.idle); }));
    }
    // The replacement for a setting that is too small is stored in the record, not just used for
    // the one check.
    EXPECT_EQ(record().keyboardTimeoutSeconds, c.after);
    const std::string sent = TakeSent();
    if (std::string(c.text).empty()) {
      EXPECT_EQ(sent, "");
    } else {
      EXPECT_NE(sent.find(c.text), std::string::npos) << sent;
    }
  }
}

// Zero stands for "no key yet"; read as a time it would mean idle since midnight and could end the
// call at once. The caller's variable is set to the current second, so counting starts from there.
TEST_F(CheckTimeoutsTest, ALastKeyOfZeroIsTakenAsNow) {
  int32_t lastKey = 0;
  CheckTimeouts(session(), lastKey);
  EXPECT_EQ(lastKey, SecondOfDay());
  EXPECT_EQ(TakeSent(), "");
}

TEST_F(CheckTimeoutsTest, TimeLimitEndsWithFewerThanTwoMinutesLeft) {
  for (int16_t left : {2, 1, 0}) {
    SCOPED_TRACE(left);
    NewCall();
    record().minutesLeft = left;
    const int64_t before = Ms();
    if (left >= 2) {
      // Ten idle seconds keep clear of both the keyboard limit and the re-open windows, so only
      // the minutes left can decide the result.
      CheckAfterIdle(10);
      EXPECT_EQ(TakeSent(), "");
      continue;
    }
    EXPECT_TRUE(Ended([&] { CheckAfterIdle(10); }));
    const std::string sent = TakeSent();
    EXPECT_EQ(sent.substr(0, 2), "\r\n");
    // One line break leads to row 2. The text has 33 characters and (80 - 33) / 2 is 23 in whole
    // numbers, the column used.
    EXPECT_NE(sent.find("\x1b[2;23f\x1b[1;31;40mSorry, but your time has expired!\x1b[0m\x07"),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("Thank you for using"), std::string::npos) << "ends with mode Y";
    EXPECT_EQ(Ms(), before) << "no pause";
  }
}

// Idle 50-55 and 110-115 seconds: the line is closed, 2 seconds pass, and it is opened again
// as start-up opened it; nothing shows on either screen.
TEST_F(CheckTimeoutsTest, IdleLineIsReopenedInItsTwoWindows) {
  struct Case {
    int32_t idle;
    bool reopens;
  };
  // Both ends of each window belong to it: 50 and 55 re-open the line, 49 and 56 do not, and
  // likewise around 110 and 115.
  const Case cases[] = {{49, false},  {50, true},  {53, true},  {55, true},   {56, false},
                        {109, false}, {110, true}, {115, true}, {116, false}, {299, false}};
  for (int16_t fossil : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "idle " << c.idle << " fossil " << fossil);
      NewCall();
      record().useFossil = fossil;
      // Both kinds of driver value are filled in on each pass, so an open that used the wrong one
      // of them would differ from StartupOpen.
      record().fossilStatus = platform::kFossilSignature;
      record().irqNumber = 5;
      const size_t opens = line().Opens().size();
      const platform::ScreenImage screen = console().ReadScreen();
      const int64_t before = Ms();
      CheckAfterIdle(c.idle);
      EXPECT_EQ(line().CloseCount(), c.reopens ? 1 : 0);
      ASSERT_EQ(line().Opens().size(), opens + (c.reopens ? 1 : 0));
      if (c.reopens) {
        EXPECT_EQ(line().Opens().back(), StartupOpen());
        // Two seconds of 18 ticks are 36 ticks, about 1977 ms.
        EXPECT_GE(Ms() - before, 1950);
        EXPECT_LE(Ms() - before, 2000);
      } else {
        EXPECT_EQ(Ms(), before);
      }
      EXPECT_TRUE(line().IsOpen());
      // Closing and opening must leave the call guarded as before: carrier watched, handler in
      // place, and the session still a remote one.
      EXPECT_TRUE(line().CarrierNotificationEnabled());
      EXPECT_TRUE(static_cast<bool>(session().carrierLossHandler));
      EXPECT_EQ(record().localMode, 0);
      EXPECT_EQ(TakeSent(), "");
      EXPECT_TRUE(console().ReadScreen() == screen) << "something was shown";
    }
  }
}

TEST_F(CheckTimeoutsTest, ReopenWithoutCarrierEndsThroughTheCarrierLossHandler) {
  line().HangUp();
  EXPECT_TRUE(Ended([&] { CheckAfterIdle(50); }));
  // One open belongs to the start of the call and the second to the re-open, so the lost carrier
  // takes effect only after the line is open again.
  EXPECT_EQ(line().Opens().size(), 2u) << "the re-open happened first";
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Wildcat!");
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
}

TEST_F(CheckTimeoutsTest, FossilReopenThatFindsNoDriverEndsTheSession) {
  record().useFossil = 1;
  line().SetFossilAnswer(0);
  const int64_t before = Ms();
  EXPECT_TRUE(Ended([&] { CheckAfterIdle(110); }));
  EXPECT_NE(Screen().find("Fossil driver not initialized!"), std::string::npos) << Screen();
  // The 2 seconds of the re-open come first, then about 5 more while the message stands on the
  // screen.
  EXPECT_GE(Ms() - before, 2000 + 4900);
  EXPECT_NE(TakeSent().find("Thank you for using"), std::string::npos) << "ends with mode Y";
}

TEST_F(CheckTimeoutsTest, ALocalSessionIsNeverReopened) {
  record().localMode = 1;
  // 50 and 112 lie inside the two windows, so a remote call would be re-opened both times.
  CheckAfterIdle(50);
  CheckAfterIdle(112);
  EXPECT_EQ(line().CloseCount(), 0);
  EXPECT_EQ(line().Opens().size(), 1u);
}

// A prompt left alone for two minutes: three re-opens in each window, 2 seconds apart.
TEST_F(CheckTimeoutsTest, AnIdlePromptReopensTheLineSeveralTimesPerWindow) {
  line().Arrive("\r", In(117000));
  InputLine(session(), 0, 0, 3, 0, 1, "", 11, 0, 0, 0, 1);
  // Re-opens start at about 50, 52 and 54 idle seconds, and the next check at 56 is outside the
  // window; the same happens from 110. Enter at 117 seconds comes after both windows and long
  // before the 300-second limit. The seventh open is the one that began the call.
  EXPECT_EQ(line().CloseCount(), 6);
  EXPECT_EQ(line().Opens().size(), 7u);
}

class HandleCarrierLossTest : public kittest::KitTest {};

TEST_F(HandleCarrierLossTest, CarrierLostOnTheLocalScreenThenTheQuietEnd) {
  for (int16_t display : {-1, 0}) {
    SCOPED_TRACE(display);
    Fresh();
    dir().WriteFile("DOOR.SYS", kittest::CrLf(std::vector<std::string>(52, "x")));
    RemoteCall();
    record().displayOn = display;
    record().dropFileKind = getsys::kDoorSys;
    record().dropFilePath = "C:\\DOOR.SYS";
    console().WriteConsole("sysop's screen");
    // Counting starts after the test's own DOOR.SYS has been written, so the single write expected
    // below is the one made by the ending session.
    kittest::FileWrites writes({dir().Path()});
    line().HangUp();
    EXPECT_TRUE(Ended([&] { HandleCarrierLoss(session()); }));
    EXPECT_EQ(writes.Counts(), (std::map<std::string, int>{{dir().Path() + "/DOOR.SYS", 1}}));
    EXPECT_EQ(line().CloseCount(), 1);
    EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
    if (display == -1) {
      EXPECT_EQ(Row(1), "");
      EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Wildcat!");
      EXPECT_EQ(console().CellAt(10, 20).attribute, 0x0C);
      // "Carrier lost ..." fills columns 20 to 35, so column 37 is the first letter of the second
      // part, which has its own colour.
      EXPECT_EQ(console().CellAt(10, 37).attribute, 0x0B);
    } else {
      // With the display off, the sysop's screen is neither cleared nor written to.
      EXPECT_EQ(Row(1), "sysop's screen");
      EXPECT_EQ(Screen().find("Carrier lost"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lintel
