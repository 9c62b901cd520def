/*
 * Types raw terminal bytes into a pseudo-terminal and checks the DOS keys that come out. Bytes
 * written on the master side are read from the slave side and decoded into a queue, from which
 * ReadKey takes one key at a time: a single PC character, or a NUL and a scan code, or "" when
 * there is none. An escape byte may be a key or the start of a sequence, so it is held until more
 * bytes or its time limit decide. Tests that call the keyboard directly first wait until the slave
 * side is readable.
 */
#include "platform/console/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console/terminal_mode.h"
#include "platform/waiter.h"

namespace platform {
namespace {

// Braces keep the leading NUL. Scan codes above 127, such as 0x85 for F11, keep their bit pattern
// through the cast.
std::string Extended(int scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

// A pseudo-terminal whose slave side, in raw mode, is the sysop's terminal; the test types
// on the master side.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Raw mode is set before anything is typed; otherwise the terminal would hold bytes back until
    // a line end and turn Ctrl-C into a signal.
    mode_.emplace(slave_);
    keyboard_.emplace(slave_, clock_);
  }
  void TearDown() override {
    // The keyboard and the terminal mode were both given slave_, so they end, in reverse order of
    // creation, before it is closed. A test that has closed the master itself leaves -1 here.
    keyboard_.reset();
    mode_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next key, waiting for it as the door does (up to five seconds); "" when none came.
  std::string NextKey() {
    SystemClock clock;
    PollWaiter waiter(clock);
    const int64_t deadline = clock.MonotonicMs() + 5000;
    // Reading comes before waiting, so a key already in the queue is returned at once. A wake-up
    // need not bring a whole key, hence the loop; the wait also ends when a held escape becomes
    // due.
    while (clock.MonotonicMs() < deadline) {
      std::string key = keyboard_->ReadKey();
      if (!key.empty()) return key;
      waiter.WaitUntil(deadline, {Watch{&*keyboard_, true}});
    }
    return "";
  }

  // Waits until the slave side has bytes to read.
  bool SlaveReadable() {
    // Written bytes may take a moment to cross the pseudo-terminal, so a direct read right after
    // Type could find nothing.
    pollfd readable{slave_, POLLIN, 0};
    return poll(&readable, 1, 5000) > 0;
  }

  int master_ = -1;
  int slave_ = -1;
  SystemClock clock_;
  // Optional, because both need the open slave descriptor, which exists only once SetUp has run,
  // and because a test may have to end the keyboard early.
  std::optional<TerminalMode> mode_;
  std::optional<TerminalKeyboard> keyboard_;
};

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST_F(TerminalKeyboardTest, DecodesTerminalSequencesIntoDosKeys) {
  // Several sequences lead to one key because terminals differ. The number after the semicolon is
  // the modifier: 2 is Shift, 3 Alt, 5 Ctrl. Shifted function keys count on from 0x54, so
  // Shift-F10 is 0x54 + 9 = 0x5D. Alt with a letter gives the same code in either case. A UTF-8
  // character becomes one PC byte, or no key if there is none for it. The three bytes after the
  // mouse prefix must be swallowed with it, or they would arrive as typed characters.
  const std::vector<KeyCase> cases = {
      {"F1", "\x1bOP", {Extended(0x3B)}},
      {"F1 (Linux console)", "\x1b[[A", {Extended(0x3B)}},
      {"F5 (Linux console)", "\x1b[[E", {Extended(0x3F)}},
      {"F1 (VT220)", "\x1b[11~", {Extended(0x3B)}},
      {"F4", "\x1bOS", {Extended(0x3E)}},
      {"F5", "\x1b[15~", {Extended(0x3F)}},
      {"F10", "\x1b[21~", {Extended(0x44)}},
      {"F11", "\x1b[23~", {Extended(0x85)}},
      {"F12", "\x1b[24~", {Extended(0x86)}},
      {"Shift-F1", "\x1b[1;2P", {Extended(0x54)}},
      {"Shift-F10", "\x1b[21;2~", {Extended(0x5D)}},
      {"Ctrl-F5", "\x1b[15;5~", {Extended(0x62)}},
      {"Alt-F1", "\x1b[1;3P", {Extended(0x68)}},
      {"Alt-F10", "\x1b[21;3~", {Extended(0x71)}},
      {"Up", "\x1b[A", {Extended(0x48)}},
      {"Up (application mode)", "\x1bOA", {Extended(0x48)}},
      {"Down", "\x1b[B", {Extended(0x50)}},
      {"Right", "\x1b[C", {Extended(0x4D)}},
      {"Left", "\x1b[D", {Extended(0x4B)}},
      {"Ctrl-Left", "\x1b[1;5D", {Extended(0x73)}},
      {"Home as Find", "\x1b[1~", {Extended(0x47)}},
      {"Home", "\x1b[H", {Extended(0x47)}},
      {"Home (application mode)", "\x1bOH", {Extended(0x47)}},
      {"Home (rxvt)", "\x1b[7~", {Extended(0x47)}},
      {"End as Select", "\x1b[4~", {Extended(0x4F)}},
      {"End", "\x1b[F", {Extended(0x4F)}},
      {"End (rxvt)", "\x1b[8~", {Extended(0x4F)}},
      {"PgUp", "\x1b[5~", {Extended(0x49)}},
      {"PgDn", "\x1b[6~", {Extended(0x51)}},
      {"Ins", "\x1b[2~", {Extended(0x52)}},
      {"Del", "\x1b[3~", {Extended(0x53)}},
      {"Shift-Tab", "\x1b[Z", {Extended(0x0F)}},
      {"Alt-X", "\x1bx", {Extended(0x2D)}},
      {"Alt-N", "\x1bn", {Extended(0x31)}},
      {"Alt-Shift-X", "\x1bX", {Extended(0x2D)}},
      {"Alt-A",
       "\x1b"
       "a",
       {Extended(0x1E)}},
      {"Alt-Z", "\x1bz", {Extended(0x2C)}},
      {"Alt-1",
       "\x1b"
       "1",
       {Extended(0x78)}},
      {"Alt-9",
       "\x1b"
       "9",
       {Extended(0x80)}},
      {"Alt-0",
       "\x1b"
       "0",
       {Extended(0x81)}},
      {"Enter", "\r", {"\r"}},
      {"keypad Enter", "\x1bOM", {"\r"}},
      {"Backspace as DEL", "\x7f", {"\b"}},
      {"Backspace as BS", "\x08", {"\b"}},
      {"Tab", "\t", {"\t"}},
      {"Ctrl-A", "\x01", {"\x01"}},
      {"Ctrl-C", "\x03", {"\x03"}},
      {"Ctrl-Z", "\x1a", {"\x1a"}},
      {"printable", "aZ~ 0", {"a", "Z", "~", " ", "0"}},
      {"keys in one read", "y\x1b[Bn", {"y", Extended(0x50), "n"}},
      {"e acute", "\xc3\xa9", {"\x82"}},
      {"C cedilla", "\xc3\x87", {"\x80"}},
      {"light shade", "\xe2\x96\x91", {"\xb0"}},
      {"no PC character", "\xe2\x82\xac", {}},
      {"unknown sequence", "\x1b[99x", {}},
      {"bracketed paste mark", "\x1b[200~", {}},
      {"mouse report", "\x1b[M !!", {}},
  };
  // One keyboard serves all cases in turn. Where no keys are listed, the full stop must be the
  // very next key.
  for (const KeyCase& c : cases) {
    // A full stop after each case shows that no key is left over or lost.
    Type(c.bytes + ".");
    for (const std::string& expected : c.keys) {
      EXPECT_EQ(NextKey(), expected) << c.name;
    }
    EXPECT_EQ(NextKey(), ".") << c.name;
  }
}

TEST_F(TerminalKeyboardTest, ALoneEscapeArrivesAfterItsWait) {
  Type("\x1b");
  ASSERT_TRUE(SlaveReadable());
  // Reads the escape without asking for a key, so it is held undecided and the keyboard names the
  // time at which it becomes a key.
  keyboard_->OnReadable();
  ASSERT_TRUE(keyboard_->NextArrivalMs().has_value()) << "the waiter must wake for it";
  EXPECT_EQ(NextKey(), "\x1b");
  EXPECT_FALSE(keyboard_->NextArrivalMs().has_value());
  EXPECT_FALSE(keyboard_->HasPendingInput());
}

// On the manual clock the wait for the rest of a sequence ends exactly at its deadline, and
// the rest arriving just before it still makes one key; no real time passes.
TEST_F(TerminalKeyboardTest, TheWaitForTheRestOfASequenceRunsOnTheClockItIsGiven) {
  // Two keyboards on one terminal would take bytes from each other, so the fixture's own is ended
  // first.
  keyboard_.reset();
  ManualClock clock;
  ManualWaiter waiter(clock);
  TerminalKeyboard keyboard(slave_, clock);

  Type("\x1b");
  ASSERT_TRUE(SlaveReadable());
  keyboard.OnReadable();
  // One millisecond before the limit the escape is still no key, and the rest can still join it.
  // ReadKey then fetches the "[A" itself, without another OnReadable.
  clock.AdvanceMs(TerminalKeyboard::kEscapeWaitMs - 1);
  EXPECT_FALSE(keyboard.HasPendingInput());
  Type("[A");
  ASSERT_TRUE(SlaveReadable());
  EXPECT_EQ(keyboard.ReadKey(), Extended(0x48));

  Type("\x1b");
  ASSERT_TRUE(SlaveReadable());
  keyboard.OnReadable();
  EXPECT_EQ(keyboard.ReadKey(), "");
  // The manual clock has not moved since the escape was read, so this is the start of its wait.
  // With no other deadline, only the keyboard's arrival time can end the wait below.
  const int64_t typedAt = clock.MonotonicMs();
  waiter.WaitUntil(kNoDeadline, {Watch{&keyboard, true}});
  EXPECT_EQ(clock.MonotonicMs(), typedAt + TerminalKeyboard::kEscapeWaitMs);
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
}

TEST_F(TerminalKeyboardTest, EscapePressedTwiceIsTwoEscapes) {
  Type("\x1b\x1b");
  EXPECT_EQ(NextKey(), "\x1b");
  EXPECT_EQ(NextKey(), "\x1b");
  // Typed only after both escapes have been read, so it cannot be taken as the rest of a sequence
  // begun by the second one.
  Type(".");
  EXPECT_EQ(NextKey(), ".");
}

TEST_F(TerminalKeyboardTest, ASequenceSplitAcrossReadsIsOneKey) {
  Type("\x1b");
  ASSERT_TRUE(SlaveReadable());
  keyboard_->OnReadable();
  Type("[A");
  ASSERT_TRUE(SlaveReadable());
  EXPECT_EQ(keyboard_->ReadKey(), Extended(0x48));
}

TEST_F(TerminalKeyboardTest, KeysWaitInTheQueueUntilRead) {
  Type("ab");
  ASSERT_TRUE(SlaveReadable());
  // A single call takes in both bytes. Reading one key leaves the other pending, and Flush then
  // discards it.
  keyboard_->OnReadable();
  EXPECT_TRUE(keyboard_->HasPendingInput());
  EXPECT_EQ(keyboard_->ReadKey(), "a");
  EXPECT_TRUE(keyboard_->HasPendingInput());
  keyboard_->Flush();
  EXPECT_FALSE(keyboard_->HasPendingInput());
}

TEST_F(TerminalKeyboardTest, APausedKeyboardLeavesTheTerminalToTheChild) {
  keyboard_->SetPaused(true);
  // poll() ignores negative descriptors, so a paused keyboard can stay in the list of watches
  // without waking the door for the child's input.
  EXPECT_EQ(keyboard_->PollDescriptor(), -1);
  Type("q");
  ASSERT_TRUE(SlaveReadable());
  EXPECT_EQ(keyboard_->ReadKey(), "");
  keyboard_->SetPaused(false);
  EXPECT_EQ(keyboard_->PollDescriptor(), slave_);
  // The q typed during the pause is still there: it was neither read nor thrown away.
  EXPECT_EQ(NextKey(), "q");
}

TEST_F(TerminalKeyboardTest, AHangUpStopsThePollingAndNeverCrashes) {
  EXPECT_EQ(keyboard_->PollDescriptor(), slave_);
  close(master_);
  // Keeps TearDown from closing the descriptor a second time, when its number might already belong
  // to something else.
  master_ = -1;
  SystemClock clock;
  PollWaiter waiter(clock);
  const int64_t deadline = clock.MonotonicMs() + 5000;
  // The keyboard learns of the hang-up only when the waiter lets it read, so the test waits in
  // turns until it has noticed.
  while (!keyboard_->HungUp() && clock.MonotonicMs() < deadline) {
    waiter.WaitUntil(deadline, {Watch{&*keyboard_, true}});
  }
  EXPECT_TRUE(keyboard_->HungUp());
  // A hung-up descriptor is ready at every poll(), so leaving it in the list would make each later
  // wait return at once.
  EXPECT_EQ(keyboard_->PollDescriptor(), -1);
  EXPECT_EQ(keyboard_->ReadKey(), "");
  EXPECT_FALSE(keyboard_->HasPendingInput());
}

}  // namespace
}  // namespace platform
