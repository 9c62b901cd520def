/*
 * Checks how a wait ends: at its deadline, on input, on a hang-up, on room for output or at a
 * source's scheduled arrival. PollWaiter is run against real pipes and sockets on the system
 * clock, so those tests bound elapsed time loosely and count the callbacks that each source
 * received. ManualWaiter moves a manual clock instead of sleeping, which lets the tests of
 * WaitTicks and of the waiter itself compare times exactly.
 */
#include "platform/waiter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/scripted_keyboard.h"

namespace platform {
namespace {

constexpr int64_t kLongMs = 120'000;
// A wait that should have ended at once ends well within this even on a loaded machine.
constexpr int64_t kSoonMs = 30'000;

// A pipe as an input source: the test writes to it or closes its writing end (a hang-up).
class PipeSource final : public InputSource {
 public:
  PipeSource() {
    int fds[2];
    // Non-blocking, so that the loop in OnReadable ends when the pipe is empty instead of hanging
    // in read.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
    read_ = fds[0];
    write_ = fds[1];
  }
  ~PipeSource() override {
    CloseWriter();
    close(read_);
  }
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  void Write(const std::string& bytes) {
    ASSERT_EQ(write(write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (write_ >= 0) close(write_);
    // Marks the end as closed, so the destructor does not close the same number again after a test
    // has hung up.
    write_ = -1;
  }
  void SetNextArrival(std::optional<int64_t> atMs) { nextArrival_ = atMs; }
  void SetPending(bool pending) { pending_ = pending; }

  // poll ignores a negative descriptor. Without this a pipe that has hung up would report it again
  // in every later wait.
  int PollDescriptor() const override { return hungUp_ ? -1 : read_; }
  bool HasPendingInput() const override { return pending_; }
  void OnReadable() override {
    ++readableCalls;
    char chunk[256];
    // Takes everything there is, so that the same bytes do not wake the next wait.
    while (read(read_, chunk, sizeof chunk) > 0) {
    }
  }
  void OnHangup() override {
    ++hangupCalls;
    hungUp_ = true;
  }
  std::optional<int64_t> NextArrivalMs() const override { return nextArrival_; }
  void OnDue() override { ++dueCalls; }

  int readableCalls = 0;
  int hangupCalls = 0;
  int dueCalls = 0;

 private:
  int read_ = -1;
  int write_ = -1;
  bool hungUp_ = false;
  bool pending_ = false;
  std::optional<int64_t> nextArrival_;
};

class PollWaiterTest : public ::testing::Test {
 protected:
  SystemClock clock;
  PipeSource source;
  int beforeSleepCalls = 0;
  // The waiter refers to the clock, and its callback to the counter, so both are declared before
  // it. The counter tells a wait that prepared to sleep from one that returned beforehand.
  PollWaiter waiter{clock, {}, [this] { ++beforeSleepCalls; }};
  const int64_t start = clock.MonotonicMs();
};

TEST_F(PollWaiterTest, ReturnsWhenAWatchedSourceHasData) {
  source.Write("x");
  waiter.WaitUntil(start + kLongMs, {Watch{&source, true}});
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(source.readableCalls, 1);
  // Bytes already in the pipe are found by polling, so the wait still goes through its preparation
  // once. Input that a source reports as pending does not.
  EXPECT_EQ(beforeSleepCalls, 1);
}

TEST_F(PollWaiterTest, DataOfASourceWatchedOnlyForHangUpDoesNotWake) {
  source.Write("typed during a pause");
  source.SetNextArrival(start + 1);  // nor does its next arrival
  const int64_t deadline = start + 200;
  waiter.WaitUntil(deadline, {Watch{&source, false}});
  EXPECT_GE(clock.MonotonicMs(), deadline);
  EXPECT_EQ(source.readableCalls, 0);
  EXPECT_EQ(source.dueCalls, 0);
}

TEST_F(PollWaiterTest, AHangUpOfASourceWatchedOnlyForHangUpWakes) {
  source.CloseWriter();
  waiter.WaitUntil(start + kLongMs, {Watch{&source, false}});
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(source.hangupCalls, 1);
}

// A socket's peer that closes its side reports no POLLHUP; the source names the event that
// means it (POLLRDHUP), so a wait for the hang-up only still wakes at once, and data alone
// still does not wake it.
TEST_F(PollWaiterTest, APeerThatClosedASocketWakesAWaitForTheHangUp) {
  class SocketSource final : public InputSource {
   public:
    explicit SocketSource(int fd) : fd_(fd) {}
    int PollDescriptor() const override { return hungUp_ ? -1 : fd_; }
    bool HasPendingInput() const override { return false; }
    short HangupEvents() const override { return POLLRDHUP; }
    void OnHangup() override { hungUp_ = true; }
    bool hungUp_ = false;

   private:
    int fd_;
  };
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  SocketSource socket(ends[0]);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  waiter.WaitUntil(clock.MonotonicMs() + 200, {Watch{&socket, false}});
  // Comes after the full 200 ms: the byte was there all along and did not count as a hang-up.
  EXPECT_FALSE(socket.hungUp_) << "data alone";
  // Closes only the peer's writing direction. The byte sent before is still unread, so the next
  // wait has both data and the hang-up in front of it.
  ASSERT_EQ(shutdown(ends[1], SHUT_WR), 0);
  const int64_t closed = clock.MonotonicMs();
  waiter.WaitUntil(closed + kLongMs, {Watch{&socket, false}});
  EXPECT_LT(clock.MonotonicMs() - closed, kSoonMs);
  EXPECT_TRUE(socket.hungUp_);
  close(ends[0]);
  close(ends[1]);
}

// A send waiting for its line: a line that takes no bytes keeps the wait asleep, and so does
// input (the wait is for the output only); the peer reading wakes it, and so does its hang-up.
TEST_F(PollWaiterTest, AWaitForTheOutputWakesWhenTheLineTakesBytesOrHangsUp) {
  class LineSource final : public InputSource {
   public:
    explicit LineSource(int fd) : fd_(fd) {}
    int PollDescriptor() const override { return fd_; }
    bool HasPendingInput() const override { return false; }
    int OutputDescriptor() const override { return fd_; }
    void OnReadable() override { ++readable; }
    void OnWritable() override { ++writable; }
    void OnHangup() override { ++hangups; }
    int readable = 0;
    int writable = 0;
    int hangups = 0;

   private:
    int fd_;
  };
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const std::string block(4096, 'x');
  // Sends until the kernel refuses more, which leaves the line without room for output.
  auto fill = [&] {
    while (send(ends[0], block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
  };
  LineSource line(ends[0]);
  fill();
  // Nobody reads this byte, so the line stays readable through the waits that follow.
  ASSERT_EQ(write(ends[1], "k", 1), 1);
  // The second field of Watch asks for input and the third for output; a hang-up is reported
  // without either.
  waiter.WaitUntil(clock.MonotonicMs() + 200, {Watch{&line, false, true}});
  EXPECT_EQ(line.writable, 0);
  EXPECT_EQ(line.readable, 0) << "input does not wake a wait for the output only";

  char sink[64 * 1024];
  // Emptying the peer's side gives the sender its room back, and that is what makes the line
  // writable.
  while (recv(ends[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  const int64_t drained = clock.MonotonicMs();
  waiter.WaitUntil(drained + kLongMs, {Watch{&line, false, true}});
  EXPECT_LT(clock.MonotonicMs() - drained, kSoonMs);
  EXPECT_EQ(line.writable, 1);

  // Filled again, so that at the moment of the close the line has no free room that could end the
  // wait.
  fill();
  close(ends[1]);
  const int64_t gone = clock.MonotonicMs();
  waiter.WaitUntil(gone + kLongMs, {Watch{&line, false, true}});
  EXPECT_LT(clock.MonotonicMs() - gone, kSoonMs);
  EXPECT_EQ(line.hangups, 1);
  close(ends[0]);
}

TEST_F(PollWaiterTest, ReturnsAtTheDeadline) {
  const int64_t deadline = start + 150;
  waiter.WaitUntil(deadline, {Watch{&source, true}});
  EXPECT_GE(clock.MonotonicMs(), deadline);
  EXPECT_EQ(source.readableCalls, 0);
}

TEST_F(PollWaiterTest, TheNextArrivalOfAWatchedSourceEndsTheSleepAndTheSourceIsTold) {
  source.SetNextArrival(start + 100);
  waiter.WaitUntil(start + kLongMs, {Watch{&source, true}});
  EXPECT_GE(clock.MonotonicMs(), start + 100);
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(source.dueCalls, 1);
  // Its time already past, the wait only tells it.
  waiter.WaitUntil(start + kLongMs, {Watch{&source, true}});
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(source.dueCalls, 2);
}

TEST_F(PollWaiterTest, PendingInputReturnsAtOnceWithoutPreparingToSleep) {
  // Pending input is something the source already holds, which polling the empty pipe would not
  // reveal. It has to be asked about before the sleep is prepared.
  source.SetPending(true);
  waiter.WaitUntil(start + kLongMs, {Watch{&source, true}});
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(beforeSleepCalls, 0);
}

TEST_F(PollWaiterTest, AnAlwaysWatchedSourceWakesEveryWait) {
  PipeSource always;
  waiter.AddAlwaysWatched(&always);
  always.Write("!");
  // With an empty list, only the source registered beforehand can end this wait before its
  // deadline.
  waiter.WaitUntil(start + kLongMs, std::vector<Watch>{});
  EXPECT_LT(clock.MonotonicMs() - start, kSoonMs);
  EXPECT_EQ(always.readableCalls, 1);
}

// Waiter and keyboard share one manual clock, so a scripted key press and a deadline lie on the
// same time line and no real time passes. `wakes` records the time at each call of afterWake,
// which shows both how often and when a wait woke.
class WaitTicksTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ManualWaiter waiter{clock};
  testsupport::ScriptedKeyboard keyboard{clock};
  std::vector<int64_t> wakes;
  std::function<void()> afterWake = [this] { wakes.push_back(clock.MonotonicMs()); };
};

// 2 DOS seconds are 36 ticks of 1/18.2 s from the tick the wait starts in, so the first
// tick is partial and the wait a little shorter than 2000 ms.
TEST_F(WaitTicksTest, TwoSecondsAreThirtySixTicksFromTheCurrentTick) {
  struct Case {
    int64_t offsetMs;  // into the manual clock's first tick
    int64_t expectedMs;
  };
  // 36 ticks at 18.2 per second last 1978.02 ms, and the first whole millisecond at or after that
  // is 1979. Starting 50 ms into the same tick of about 55 ms leaves the end where it was, so 1979
  // - 50 = 1929 remain.
  for (const Case& c : {Case{0, 1979}, Case{50, 1929}}) {
    SCOPED_TRACE("offset " + std::to_string(c.offsetMs));
    // Each case needs a fresh clock, because the wait before it has moved its own clock on.
    ManualClock caseClock;
    ManualWaiter caseWaiter(caseClock);
    caseClock.AdvanceMs(c.offsetMs);
    const int64_t start = caseClock.MonotonicMs();
    ASSERT_EQ(TickDeadlineMs(start, 2) - start, c.expectedMs);
    EXPECT_FALSE(WaitTicks(caseClock, caseWaiter, 2));
    EXPECT_EQ(caseClock.MonotonicMs() - start, c.expectedMs);
  }
}

TEST_F(WaitTicksTest, AKeyEndsTheWaitEarlyAndStaysUnread) {
  const int64_t start = clock.MonotonicMs();
  keyboard.Press("a", start + 500);
  EXPECT_TRUE(WaitTicks(clock, waiter, 2, &keyboard, {}, afterWake));
  EXPECT_EQ(clock.MonotonicMs() - start, 500);
  EXPECT_EQ(wakes, std::vector<int64_t>{start + 500});
  // The wait only noticed the key; reading it is left to the caller.
  EXPECT_EQ(keyboard.ReadKey(), "a");
}

TEST_F(WaitTicksTest, AKeyAfterTheEndDoesNotShortenIt) {
  const int64_t start = clock.MonotonicMs();
  // Well past the end of a two-second wait, so the deadline comes first and the result is false.
  keyboard.Press("a", start + 5000);
  EXPECT_FALSE(WaitTicks(clock, waiter, 2, &keyboard, {}, afterWake));
  EXPECT_EQ(clock.MonotonicMs(), TickDeadlineMs(start, 2));
  EXPECT_EQ(wakes, std::vector<int64_t>{TickDeadlineMs(start, 2)});
}

TEST_F(WaitTicksTest, AWaitingKeyOrNoSecondsReturnAtOnce) {
  const int64_t start = clock.MonotonicMs();
  // No key has been pressed yet, so false here means that zero seconds ended without one. Neither
  // this call nor the next one sleeps, which is why afterWake never runs.
  EXPECT_FALSE(WaitTicks(clock, waiter, 0, &keyboard, {}, afterWake));
  keyboard.Press("x");
  EXPECT_TRUE(WaitTicks(clock, waiter, 5, &keyboard, {}, afterWake));
  EXPECT_EQ(clock.MonotonicMs(), start);
  EXPECT_TRUE(wakes.empty());
}

TEST(ManualWaiter, MovesTheClockToTheEarliestScriptedArrivalOrTheDeadline) {
  ManualClock clock;
  ManualWaiter waiter(clock);
  testsupport::ScriptedKeyboard early(clock);
  testsupport::ScriptedKeyboard late(clock);
  const int64_t start = clock.MonotonicMs();
  late.Press("b", start + 700);
  early.Press("a", start + 300);
  // The later key is listed first, so the earliest arrival must win whatever the order of the
  // list.
  waiter.WaitUntil(start + 1000, {Watch{&late, true}, Watch{&early, true}});
  EXPECT_EQ(clock.MonotonicMs(), start + 300);
  waiter.WaitUntil(start + 1000, {Watch{&late, true}, Watch{&early, true}});
  EXPECT_EQ(clock.MonotonicMs(), start + 300);  // a key is waiting: no time passes
  EXPECT_EQ(early.ReadKey(), "a");
  // The key due at 700 ms is passed over because this watch asks for no input, and the clock goes
  // straight to the deadline.
  waiter.WaitUntil(start + 1000, {Watch{&late, false}});
  EXPECT_EQ(clock.MonotonicMs(), start + 1000);  // watched only for hang-up
  // The early keyboard has no more keys and there is no deadline, so nothing could ever end this
  // wait. It throws instead of hanging, and the stalled wait is counted.
  EXPECT_THROW(waiter.WaitUntil(kNoDeadline, {Watch{&early, true}}), std::logic_error);
  EXPECT_EQ(waiter.StalledWaits(), 1);
}

}  // namespace
}  // namespace platform
