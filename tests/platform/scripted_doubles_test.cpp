/*
 * Checks the scripted serial line and keyboard that other tests use in place of real devices.
 * Input is scripted with Arrive or Press and a time, and becomes readable when the ManualClock
 * reaches that time, so the tests run without real waiting. The line must also be opened before it
 * delivers or sends anything. One test joins the line to a ManualWaiter to show that a wait ends
 * when scripted input falls due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/line/fd_serial_line.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/scripted_line.h"

namespace testsupport {
namespace {

using platform::ManualClock;
using platform::ManualWaiter;
using platform::Watch;

class ScriptedLineTest : public ::testing::Test {
 protected:
  ScriptedLineTest() {
    int16_t status = 0;
    // The last argument, 1, selects the mode in which the open answers through status; with 0,
    // status is left alone and a failure throws.
    line.CommOpen(1, status, 0, 0, 0, 3, 1);
  }
  // Everything that has arrived, read as the door reads it.
  std::string ReadAll() {
    // CommCharReady decides when to stop, because CommReadChar returns 0 both for a NUL byte and
    // for no byte at all.
    std::string bytes;
    while (line.CommCharReady() != 0) bytes.push_back(static_cast<char>(line.CommReadChar()));
    return bytes;
  }

  // Must come before line and start, which are both initialised from it.
  ManualClock clock;
  ScriptedLine line{clock};
  const int64_t start = clock.MonotonicMs();
};

TEST_F(ScriptedLineTest, BytesArriveInTimeOrderAndNotBefore) {
  // Scripted out of order on purpose. "c" must overtake "ab", while "d", due at the same time as
  // "ab", stays behind it; bytes given without a time are there at once.
  line.Arrive("ab", start + 100);
  line.Arrive("c", start + 50);
  line.Arrive("d", start + 100);
  line.Arrive(std::string("\0e", 2));
  EXPECT_EQ(ReadAll(), std::string("\0e", 2));
  EXPECT_EQ(line.CommReadChar(), 0);
  EXPECT_FALSE(line.HasPendingInput());
  EXPECT_EQ(line.NextArrivalMs(), start + 50);

  clock.AdvanceMs(50);
  EXPECT_TRUE(line.HasPendingInput());
  EXPECT_EQ(line.CommReadChar(), 'c');
  EXPECT_EQ(line.NextArrivalMs(), start + 100);
  clock.AdvanceMs(60);
  EXPECT_EQ(line.CommReadChar(), 'a');
  line.Arrive("z", start);  // arrived earlier than the rest, but after the part read
  // "a" was already taken from "ab", so its "b" continues first; then "z", with the earlier time,
  // goes ahead of "d".
  EXPECT_EQ(ReadAll(), "bzd");
  EXPECT_EQ(line.NextArrivalMs(), std::nullopt);
}

TEST_F(ScriptedLineTest, PurgeDropsWhatArrivedButNotWhatIsToCome) {
  line.Arrive("old");
  line.Arrive("new", start + 10);
  // Drops "old", which is already due, and leaves "new" in the script until its time comes.
  line.CommPurgeInput();
  EXPECT_EQ(line.CommCharReady(), 0);
  clock.AdvanceMs(10);
  EXPECT_EQ(ReadAll(), "new");
  EXPECT_EQ(line.PurgeCount(), 1);
}

TEST_F(ScriptedLineTest, AClosedLineNeitherReadsNorSendsAndKeepsWhatArrives) {
  line.CommClose();
  line.Arrive("later");
  line.Arrive("!", start + 5);
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.CommCharReady(), 0);
  EXPECT_FALSE(line.HasPendingInput());
  EXPECT_EQ(line.NextArrivalMs(), std::nullopt);
  EXPECT_NE(line.CommCarrierLost(), 0);
  // Sent while closed, the text is lost and not held for the next open.
  line.CommSendString("lost");
  EXPECT_EQ(line.Sent(), "");
  EXPECT_EQ(line.CloseCount(), 1);

  int16_t status = 0;
  line.CommOpen(1, status, 0, 0, 0, 3, 1);
  // The clock has not moved since the close, so "!" at start + 5 is not yet due.
  EXPECT_EQ(ReadAll(), "later");
  EXPECT_EQ(line.CommCarrierLost(), 0);
}

TEST_F(ScriptedLineTest, SendsAreKeptInOrder) {
  line.CommSendString("one ");
  line.CommSendString(std::string("\0two", 4));
  EXPECT_EQ(line.Sent(), std::string("one \0two", 8));
  line.ClearSent();
  line.CommSendString("three");
  EXPECT_EQ(line.Sent(), "three");
}

// The hang-up is found by the door's next look at the line, whichever it is; from then on
// nothing more is delivered.
TEST_F(ScriptedLineTest, AHangUpRaisesTheLatchAtTheDoorsNextLook) {
  enum class Look { CarrierCheck, CharReady, ReadChar, Send };
  for (Look look : {Look::CarrierCheck, Look::CharReady, Look::ReadChar, Look::Send}) {
    SCOPED_TRACE(static_cast<int>(look));
    // A new clock and line for each kind of look, so that the latch can't have been raised by an
    // earlier one.
    ManualClock caseClock;
    ScriptedLine caseLine(caseClock);
    int16_t status = 0;
    caseLine.CommOpen(1, status, 0, 0, 0, 3, 1);
    caseLine.EnableCarrierNotification(true);
    const int64_t hangUpAt = caseClock.MonotonicMs() + 1000;
    caseLine.HangUpAt(hangUpAt);
    EXPECT_EQ(caseLine.NextArrivalMs(), hangUpAt);  // a wait on the line wakes for it

    // One millisecond before the hang-up the carrier still holds and "a" goes out.
    caseClock.AdvanceMs(999);
    EXPECT_EQ(caseLine.CommCarrierLost(), 0);
    caseLine.CommSendString("a");
    caseClock.AdvanceMs(1);
    EXPECT_FALSE(caseLine.CarrierLossPending());  // not found yet
    EXPECT_EQ(caseLine.NextArrivalMs(), std::nullopt);
    switch (look) {
      case Look::CarrierCheck:
        EXPECT_NE(caseLine.CommCarrierLost(), 0);
        break;
      case Look::CharReady:
        caseLine.CommCharReady();
        break;
      case Look::ReadChar:
        caseLine.CommReadChar();
        break;
      case Look::Send:
        caseLine.CommSendString("b");
        break;
    }
    EXPECT_TRUE(caseLine.CarrierLossPending());
    // Dropped because the carrier is gone, as is the "b" of the Send case, so Sent is "a"
    // whichever look was used.
    caseLine.CommSendString("c");
    EXPECT_EQ(caseLine.Sent(), "a");
  }
}

TEST(ScriptedLineOpen, RecordsEachOpenAndAnswersAsConfigured) {
  ManualClock clock;
  ScriptedLine line(clock);
  int16_t status = 5;
  line.CommOpen(2, status, 0, 0, 0, 3, 1);
  EXPECT_EQ(status, platform::kFossilSignature);
  int16_t irq = 7;
  line.CommOpen(1, irq, 8, 0, 2400, 3, 0);
  EXPECT_EQ(irq, 7);
  line.SetFossilAnswer(0x1234);
  status = 0;
  line.CommOpen(1, status, 0, 0, 0, 3, 1);
  EXPECT_EQ(status, 0x1234);
  EXPECT_TRUE(line.IsOpen());
  // The second value is the status as passed in, before the answer overwrote it: 5, 7 and 0.
  const std::vector<CommOpenCall> expected = {
      {2, 5, 0, 0, 0, 3, 1}, {1, 7, 8, 0, 2400, 3, 0}, {1, 0, 0, 0, 0, 3, 1}};
  EXPECT_EQ(line.Opens(), expected);

  line.SetOpenFails(true);
  // A failing open has two forms: with a last argument of 1 it sets status to 0, with 0 it throws
  // a RunTimeError.
  status = 9;
  line.CommOpen(1, status, 0, 0, 0, 3, 1);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(line.IsOpen());
  try {
    line.CommOpen(1, irq, 0, 0, 0, 3, 0);
    ADD_FAILURE() << "direct-mode open did not throw";
  } catch (const platform::RunTimeError& error) {
    EXPECT_EQ(error.code, platform::kDeviceUnavailable);
    EXPECT_EQ(error.location, platform::location::kCommOpen);
  }
  // Three opens that worked and two that failed: a failed open is recorded too.
  EXPECT_EQ(line.Opens().size(), 5u);
}

TEST(ScriptedLineWait, AManualWaitWakesWhenTheCallerTypes) {
  ManualClock clock;
  ManualWaiter waiter(clock);
  ScriptedLine line(clock);
  int16_t status = 0;
  line.CommOpen(1, status, 0, 0, 0, 3, 1);
  const int64_t start = clock.MonotonicMs();
  line.Arrive("y", start + 4000);
  // The limit is 30 seconds, but the wait must stop the clock at 4, when the watched line has
  // input.
  waiter.WaitUntil(start + 30'000, {Watch{&line, true}});
  EXPECT_EQ(clock.MonotonicMs(), start + 4000);
  EXPECT_EQ(line.CommReadChar(), 'y');
  EXPECT_EQ(line.PollDescriptor(), -1);
}

TEST(ScriptedKeyboard, SplitsKeysKeepsExtendedOnesWholeAndWaitsForTheirTime) {
  ManualClock clock;
  ScriptedKeyboard keyboard(clock);
  const int64_t start = clock.MonotonicMs();
  EXPECT_EQ(ScriptedKeyboard::Extended(0x44), std::string("\0\x44", 2));
  keyboard.Press("Q\r");
  // One Press holds an extended key, a NUL and its code, followed by a plain one; they must come
  // out as two keys. The "-" pressed after them is due sooner and is read first.
  keyboard.Press(ScriptedKeyboard::Extended(0x3B) + "x", start + 200);
  keyboard.Press("-", start + 100);

  EXPECT_EQ(keyboard.ReadKey(), "Q");
  EXPECT_EQ(keyboard.ReadKey(), "\r");
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_FALSE(keyboard.HasPendingInput());
  EXPECT_EQ(keyboard.NextArrivalMs(), start + 100);
  clock.AdvanceMs(200);
  EXPECT_EQ(keyboard.ReadKey(), "-");
  EXPECT_EQ(keyboard.ReadKey(), std::string("\0\x3B", 2));
  EXPECT_EQ(keyboard.ReadKey(), "x");
  EXPECT_EQ(keyboard.NextArrivalMs(), std::nullopt);
  EXPECT_EQ(keyboard.PollDescriptor(), -1);
}

TEST(ScriptedKeyboard, FlushDropsOnlyTheKeysAlreadyPressed) {
  ManualClock clock;
  ScriptedKeyboard keyboard(clock);
  keyboard.Press("abc");
  keyboard.Press("d", clock.MonotonicMs() + 1);
  // "abc" is due and goes; "d" is due a millisecond later and must survive.
  keyboard.Flush();
  EXPECT_EQ(keyboard.ReadKey(), "");
  clock.AdvanceMs(1);
  EXPECT_EQ(keyboard.ReadKey(), "d");
}

}  // namespace
}  // namespace testsupport
