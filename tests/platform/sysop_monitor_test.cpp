// The door's side of the monitor on a headless console, its peers one end of a socket pair.
#include "platform/monitor/sysop_monitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/monitor/monitor_protocol.h"
#include "platform/monitor/screen_changes.h"
#include "platform/waiter.h"

namespace {

using platform::MonitorMessage;

// Calls run straight through on one thread: a peer writes, the monitor is told to read, and the
// test then reads the answer. All peers share reader_, so a half-received message left from one
// peer would be joined to the next peer's bytes. The destructor body closes the peers' ends while
// monitor_ still exists.
class SysopMonitorTest : public ::testing::Test {
 protected:
  // A monitor's end, connected as if from user `uid`.
  int Connect(uid_t uid) {
    // The monitor's end is made non-blocking before it is handed over, so a write to a full socket
    // returns at once. The other end stays with the fixture, which closes it.
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // The uid is passed in rather than read from the socket, which lets a test stand in for
    // another user without being one.
    monitor_.AdoptConnection(platform::UniqueFd(ends[0]), uid);
    peers_.push_back(ends[1]);
    return ends[1];
  }
  ~SysopMonitorTest() override {
    for (int fd : peers_) close(fd);
  }
  // The monitor has already handled the message when this returns. A failed ASSERT here leaves
  // only this helper; the test itself goes on.
  void Say(int peer, MonitorMessage type, std::string payload = {}) {
    const std::string bytes = platform::EncodeMonitorMessage(type, payload);
    ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    monitor_.OnReadable();
  }
  void Hello(int peer, platform::MonitorMode mode) {
    Say(peer, MonitorMessage::kHello, std::string(1, static_cast<char>(mode)));
  }
  // Everything the door has sent to `peer` so far, as messages; `closed` when it hung up.
  std::vector<platform::ReceivedMessage> Heard(int peer, bool* closed = nullptr) {
    // Reads without waiting until the socket is empty (a negative result) or hung up (zero). Bytes
    // sent before a hang-up come out first, so a goodbye is still found together with `closed`. An
    // incomplete message stays in reader_ for the next call.
    std::vector<platform::ReceivedMessage> messages;
    char buffer[65536];
    for (;;) {
      const ssize_t got = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0 && closed != nullptr) *closed = true;
      if (got <= 0) break;
      reader_.Append(std::string_view(buffer, static_cast<size_t>(got)));
    }
    platform::ReceivedMessage message;
    std::string error;
    while (reader_.Next(message, error) == platform::MonitorMessageReader::Result::kMessage) {
      messages.push_back(message);
    }
    return messages;
  }
  static std::optional<std::string> Find(const std::vector<platform::ReceivedMessage>& messages,
                                         MonitorMessage type) {
    // The first message of the type wins. A message with an empty payload gives "", which differs
    // from nullopt for none at all.
    for (const auto& message : messages) {
      if (message.type == type) return message.payload;
    }
    return std::nullopt;
  }

  // The clock and the console stand before monitor_ because it is constructed from them; members
  // are destroyed in reverse, so they also outlive it.
  platform::ManualClock clock_;
  platform::LocalConsole console_;
  platform::SysopMonitor monitor_{clock_, console_};
  platform::MonitorMessageReader reader_;
  std::vector<int> peers_;
};

TEST_F(SysopMonitorTest, APeerOfAnotherUserIsRefusedWithAMessage) {
  // Adding 1000 gives a uid that is neither the test's own nor root's, even when the tests run as
  // root: 0 + 1000 = 1000.
  const int peer = Connect(geteuid() + 1000);
  bool closed = false;
  const auto heard = Heard(peer, &closed);
  EXPECT_TRUE(closed);
  EXPECT_NE(Find(heard, MonitorMessage::kGoodbye).value_or("").find("Refused"), std::string::npos);
  EXPECT_EQ(monitor_.ConnectionCount(), 0u);
  Connect(0);  // root may
  EXPECT_EQ(monitor_.ConnectionCount(), 1u);
}

TEST_F(SysopMonitorTest, TheKeyboardsMonitorTypesAndASecondOnlyWatches) {
  console_.WriteConsole("Your answer: ");
  const int first = Connect(geteuid());
  Hello(first, platform::MonitorMode::kAttach);
  const auto welcome = Heard(first);
  ASSERT_TRUE(Find(welcome, MonitorMessage::kWelcome).has_value());
  auto screen = Find(welcome, MonitorMessage::kScreen);
  ASSERT_TRUE(screen.has_value());
  platform::ScreenFrame shown;
  ASSERT_TRUE(platform::ApplyScreenChanges(*screen, shown));
  EXPECT_EQ(shown.At(1, 1).character, 'Y');
  // The prompt is 13 characters from column 1, so the cursor rests in column 14.
  EXPECT_EQ(shown.cursorColumn, 14);

  // The length is given because a plain literal would end at the NUL. The three bytes make two
  // keys: "a", and the NUL with the H after it as one extended key.
  Say(first, MonitorMessage::kKeys, std::string("a\0H", 3));
  EXPECT_EQ(monitor_.TakeKey(), "a");
  EXPECT_EQ(monitor_.TakeKey(), std::string("\0H", 2));
  EXPECT_FALSE(monitor_.HasKey());

  // The first monitor is still attached, so this one gets no keyboard although it asks for the
  // same mode; its key is dropped and a notice tells it so.
  const int second = Connect(geteuid());
  Hello(second, platform::MonitorMode::kAttach);
  Say(second, MonitorMessage::kKeys, "x");
  EXPECT_FALSE(monitor_.HasKey());
  EXPECT_NE(Find(Heard(second), MonitorMessage::kNotice).value_or("").find("watching only"),
            std::string::npos);

  // Only what changed goes to a monitor that has the screen.
  console_.WriteConsole("z");
  console_.Paint();
  screen = Find(Heard(first), MonitorMessage::kScreen);
  ASSERT_TRUE(screen.has_value());
  EXPECT_LT(screen->size(), 20u);
  // The changes are applied onto the frame kept from the welcome, since they describe only the
  // difference from it. The z lands in column 14, where the prompt left the cursor.
  ASSERT_TRUE(platform::ApplyScreenChanges(*screen, shown));
  EXPECT_EQ(shown.At(1, 14).character, 'z');
}

// The time for the hello runs on the door's clock: the wait wakes when it is up, without real
// time passing, and closes only the connection that stayed silent.
TEST_F(SysopMonitorTest, AConnectionWithoutAHelloIsClosedWhenItsTimeIsUp) {
  const int64_t acceptedAt = clock_.MonotonicMs();
  const int silent = Connect(geteuid());
  clock_.AdvanceMs(1000);
  const int greeted = Connect(geteuid());
  Hello(greeted, platform::MonitorMode::kWatch);
  // The greeted connection has no time limit any more, so the earliest arrival is that of the
  // silent one, counted from its own start and not from the second connection 1000 ms later.
  EXPECT_EQ(monitor_.NextArrivalMs(), acceptedAt + platform::SysopMonitor::kHelloTimeoutMs);

  platform::ManualWaiter waiter(clock_);
  // With no deadline of its own, the wait can end only through the monitor's next arrival, which
  // puts the manual clock exactly on that time.
  waiter.WaitUntil(platform::kNoDeadline, {platform::Watch{&monitor_, true}});
  EXPECT_EQ(clock_.MonotonicMs(), acceptedAt + platform::SysopMonitor::kHelloTimeoutMs);
  bool closed = false;
  EXPECT_NE(Find(Heard(silent, &closed), MonitorMessage::kGoodbye).value_or("").find("no hello"),
            std::string::npos);
  EXPECT_TRUE(closed);
  EXPECT_EQ(monitor_.ConnectionCount(), 1u);
  EXPECT_FALSE(monitor_.NextArrivalMs().has_value());
}

TEST_F(SysopMonitorTest, BadMessagesCloseThatConnectionOnly) {
  const int good = Connect(geteuid());
  Hello(good, platform::MonitorMode::kWatch);
  const int bad = Connect(geteuid());
  Hello(bad, platform::MonitorMode::kAttach);
  // Takes the answers to the hello off the socket, so the next read holds only what the bad
  // message causes.
  Heard(bad);
  // A NUL opens a two-byte extended key; alone it lacks its second byte.
  Say(bad, MonitorMessage::kKeys, std::string("\0", 1));
  bool closed = false;
  EXPECT_NE(Find(Heard(bad, &closed), MonitorMessage::kGoodbye).value_or("").find("malformed"),
            std::string::npos);
  EXPECT_TRUE(closed);
  EXPECT_EQ(monitor_.ConnectionCount(), 1u);
}

TEST_F(SysopMonitorTest, AMonitorThatStopsReadingNeverBlocksTheDoorAndIsRepaintedWhole) {
  const int slow = Connect(geteuid());
  int small = 4096;
  setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Hello(slow, platform::MonitorMode::kWatch);
  // Screen after screen, none read: the door goes on at once every time.
  for (int round = 0; round < 2000; ++round) {
    // Every round changes the screen: a row comes round again after 23 rounds but the letter only
    // after 26. Round 0 fills row 1 with A, round 23 fills it with X.
    console_.SetCursor(1 + round % 23, 1);
    console_.WriteConsole(std::string(80, static_cast<char>('A' + round % 26)));
    console_.Paint();
    clock_.AdvanceMs(100);
  }
  EXPECT_EQ(monitor_.ConnectionCount(), 1u);
  // It reads again: what it ends with is the console's screen.
  platform::ScreenFrame shown;
  // Each pass empties the socket, which makes room, and then gives the monitor a turn to send
  // more. The fixed number of passes keeps a failure from looping for ever.
  for (int pass = 0; pass < 200; ++pass) {
    for (const auto& message : Heard(slow)) {
      if (message.type == MonitorMessage::kScreen) {
        ASSERT_TRUE(platform::ApplyScreenChanges(message.payload, shown));
      }
    }
    monitor_.OnReadable();
    console_.Paint();
  }
  // Comparing each cell finds an update that was skipped while the peer was not reading and never
  // made up for.
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      ASSERT_EQ(shown.At(row, column), console_.CellAt(row, column)) << row << "," << column;
    }
  }
}

}  // namespace
