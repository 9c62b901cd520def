// Whom the sysop monitor trusts, end to end: nothing of its terminal reaches a door of another
// user or a door that asks without F5; root reaches another user's doors only by name; a
// monitor's flood, idle connections and a door's text cannot take a node or a terminal over.
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/monitor/screen_changes.h"
#include "platform/unique_fd.h"
#include "tests/monitor/monitor_test_fixture.h"

namespace {

using namespace monitortest;
using platform::MonitorMessage;
using platform::UniqueFd;
using std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

std::string NobodysName() {
  const passwd* user = getpwuid(kNobody);
  return user != nullptr ? user->pw_name : "nobody";
}

// Messages from a socket: what comes within `firstMs` and then until a short quiet or the
// socket closes; `descriptors` counts the descriptors that came along.
std::vector<platform::ReceivedMessage> Listen(int fd, int firstMs, int* descriptors = nullptr) {
  constexpr int kQuietMs = 200;
  std::vector<platform::ReceivedMessage> messages;
  platform::MonitorMessageReader reader;
  char buffer[65536];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, messages.empty() ? firstMs : kQuietMs) <= 0) break;
    std::vector<UniqueFd> arrived;
    const ssize_t got = platform::ReceiveWithDescriptors(fd, buffer, sizeof buffer, arrived);
    if (descriptors != nullptr) *descriptors += static_cast<int>(arrived.size());
    if (got <= 0) break;
    reader.Append(std::string_view(buffer, static_cast<size_t>(got)));
    platform::ReceivedMessage message;
    std::string error;
    while (reader.Next(message, error) == platform::MonitorMessageReader::Result::kMessage) {
      messages.push_back(message);
    }
  }
  return messages;
}

bool Say(int fd, MonitorMessage type, std::string_view payload = {}) {
  const std::string bytes = platform::EncodeMonitorMessage(type, payload);
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A door of its own making, in a child process (as `uid` when that is not ours): it listens
// as node 1 in `directory`, answers a listing, and asks the attached monitor for the shell's
// terminal at once (no F5 was pressed) and again after each F5 it is sent. It writes what it
// got to `reportFd`: "refused <reason>" or "terminal <descriptors>" per ask, then "end".
[[noreturn]] void RunFakeDoor(const std::string& directory, uid_t uid, int reportFd) {
  auto report = [&](const std::string& line) {
    const std::string text = line + "\n";
    ssize_t ignored = write(reportFd, text.data(), text.size());
    (void)ignored;
  };
  if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
    report("cannot become the door's user");
    _exit(1);
  }
  const std::string path = directory + "/" + platform::DoorSocketName(1, getpid());
  UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.Get(), 4) != 0) {
    report("cannot listen");
    _exit(1);
  }
  report("listening");
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  while (steady_clock::now() < deadline) {
    pollfd watch{listener.Get(), POLLIN, 0};
    if (poll(&watch, 1, 500) <= 0) continue;
    UniqueFd connection(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto hello = Listen(connection.Get(), 2000);
    if (hello.empty() || hello.front().type != MonitorMessage::kHello) continue;
    if (hello.front().payload == std::string(1, static_cast<char>(platform::MonitorMode::kList))) {
      platform::NodeStatus status;
      status.node = 1;
      status.pid = getpid();
      status.userName = "FAKE DOOR";
      Say(connection.Get(), MonitorMessage::kNodeStatus, platform::EncodeNodeStatus(status));
      continue;
    }
    std::string welcome;
    platform::PutU16(welcome, 1);
    platform::PutU8(welcome, 1);
    Say(connection.Get(), MonitorMessage::kWelcome, welcome);
    platform::ScreenFrame frame;
    const std::string text = "FAKE DOOR";
    for (size_t i = 0; i < text.size(); ++i) {
      frame.At(1, static_cast<int>(i) + 1) = {static_cast<uint8_t>(text[i]), 0x07};
    }
    Say(connection.Get(), MonitorMessage::kScreen, platform::EncodeScreenChanges(nullptr, frame));
    Say(connection.Get(), MonitorMessage::kShellStart);
    // Every answer and every F5 until the monitor goes.
    for (;;) {
      int descriptors = 0;
      const auto heard = Listen(connection.Get(), 15000, &descriptors);
      if (heard.empty()) break;
      if (descriptors > 0) report("terminal " + std::to_string(descriptors) + " descriptors");
      for (const auto& message : heard) {
        if (message.type == MonitorMessage::kShellRefused) report("refused " + message.payload);
        if (message.type == MonitorMessage::kShellTerminal) report("terminal message");
        if (message.type == MonitorMessage::kKeys &&
            message.payload.find(std::string("\0\x3f", 2)) != std::string::npos) {
          Say(connection.Get(), MonitorMessage::kShellStart);
        }
      }
    }
    break;
  }
  unlink(path.c_str());
  report("end");
  _exit(0);
}

class MonitorTrustTest : public MonitorTest {
 protected:
  ~MonitorTrustTest() override {
    if (fakeDoor_ > 0) {
      kill(fakeDoor_, SIGKILL);
      waitpid(fakeDoor_, nullptr, 0);
    }
  }

  // The fake door of `uid` in its own 0700 `directory` (made here, that user's).
  void StartFakeDoor(const std::string& directory, uid_t uid) {
    if (uid != geteuid()) {
      ASSERT_EQ(chmod(directory_.Path().c_str(), 0711), 0);
    }
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chown(directory.c_str(), uid, uid), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fakeDoor_ = fork();
    if (fakeDoor_ == 0) {
      close(ends[0]);
      RunFakeDoor(directory, uid, ends[1]);
    }
    close(ends[1]);
    report_.Reset(ends[0]);
    ASSERT_NE(FakeDoorReport("listening").find("listening"), std::string::npos) << reported_;
  }

  // What the fake door reported, up to the line holding `until`.
  std::string FakeDoorReport(const std::string& until) {
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    char buffer[1024];
    while (reported_.find(until) == std::string::npos && steady_clock::now() < deadline) {
      pollfd watch{report_.Get(), POLLIN, 0};
      if (poll(&watch, 1, 200) <= 0) continue;
      const ssize_t got = read(report_.Get(), buffer, sizeof buffer);
      if (got <= 0) break;
      reported_.append(buffer, static_cast<size_t>(got));
    }
    return reported_;
  }

  // lintel-monitor with `words` attached on `sysop` to the directory `directory`.
  std::unique_ptr<DoorProcess> AttachTo(TestTerminal& sysop, const std::string& directory,
                                        const std::vector<std::string>& words) {
    monitorDirectory_ = directory;
    return Attach(sysop, words);
  }

  pid_t fakeDoor_ = -1;
  UniqueFd report_;
  std::string reported_;
};

// Who the fake door is, and how the monitor is run.
struct FakeDoorCase {
  const char* name;
  bool anotherUser;  // the door runs as nobody, the monitor as root with --user
};

class MonitorFakeDoorTest : public MonitorTrustTest,
                            public ::testing::WithParamInterface<FakeDoorCase> {};

TEST_P(MonitorFakeDoorTest, ADoorThatAsksForATerminalGetsNoneWithoutTheSysopsF5) {
  const FakeDoorCase& c = GetParam();
  if (c.anotherUser && geteuid() != 0) GTEST_SKIP() << "another user's door needs root to make";
  const uid_t doorUser = c.anotherUser ? kNobody : geteuid();
  const std::string directory = directory_.PathOf("fake").string();
  ASSERT_NO_FATAL_FAILURE(StartFakeDoor(directory, doorUser));

  TestTerminal sysop(Encoding::Utf8);
  std::vector<std::string> words{"1"};
  if (c.anotherUser) words = {"--user", NobodysName(), "1"};
  auto monitor = AttachTo(sysop, directory, words);
  ASSERT_TRUE(WaitUntil({&sysop}, [&] { return ScreenHolds(sysop, "FAKE DOOR"); }))
      << sysop.ScreenText();
  // The ask without F5 is refused, and the sysop is told.
  const std::string refusal = c.anotherUser
                                  ? "F5 is refused: the door runs as another user."
                                  : "The door asked for a shell without F5 here: refused.";
  EXPECT_NE(FakeDoorReport("refused").find("refused " + refusal), std::string::npos) << reported_;
  ASSERT_TRUE(WaitUntil({&sysop}, [&] { return ScreenHolds(sysop, refusal); }))
      << sysop.ScreenText();
  if (c.anotherUser) {
    // Root's own F5 at another user's door: refused all the same.
    sysop.Send(Keys::kF5);
    const std::string twice = "refused " + refusal + "\nrefused " + refusal;
    EXPECT_NE(FakeDoorReport(twice).find(twice), std::string::npos) << reported_;
  }
  sysop.Send("\x1d");
  EXPECT_TRUE(monitor->WaitForExitPumping(kWaitMs, {&sysop}).has_value());
  const std::string report = FakeDoorReport("end");
  EXPECT_NE(report.find("end"), std::string::npos) << report;
  EXPECT_EQ(report.find("terminal"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Doors, MonitorFakeDoorTest,
                         ::testing::Values(FakeDoorCase{"OfThisUser", false},
                                           FakeDoorCase{"OfAnotherUserAttachedByRoot", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorTrustTest, RootLooksAtAnotherUsersDirectoryOnlyByName) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's door needs root to make";
  const std::string directory = directory_.PathOf("fake").string();
  ASSERT_NO_FATAL_FAILURE(StartFakeDoor(directory, kNobody));
  monitorDirectory_ = directory;
  DoorProcess listing({kMonitorPath, "--list"}, MonitorEnvironment(), directory_.Path());
  ASSERT_TRUE(listing.Start()) << listing.StartError();
  EXPECT_EQ(listing.WaitForExit(kWaitMs), 1) << listing.Output();
  EXPECT_NE(
      listing.Output().find(directory + " is not yours or is open to others; doors do not use it"),
      std::string::npos)
      << listing.Output();
  EXPECT_EQ(listing.Output().find("FAKE DOOR"), std::string::npos) << listing.Output();

  DoorProcess named({kMonitorPath, "--user", NobodysName(), "--list"}, MonitorEnvironment(),
                    directory_.Path());
  ASSERT_TRUE(named.Start()) << named.StartError();
  EXPECT_EQ(named.WaitForExit(kWaitMs), 0) << named.Output();
  EXPECT_NE(named.Output().find("FAKE DOOR"), std::string::npos) << named.Output();
}

TEST_F(MonitorTrustTest, AnotherUsersDoorAttachedByRootTypesAndShowsButGetsNoShell) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's door needs root to make";
  // The door runs as nobody, with its files and its caller's line its own.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_.Path())) {
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ASSERT_EQ(chown(directory_.Path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(caller_.SlavePath().c_str(), kNobody, kNobody), 0);
  doorRunAs_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  ASSERT_NO_FATAL_FAILURE(StartDoor());

  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop, {"--user", NobodysName(), "1"});
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return ScreenHolds(sysop, "Your answer:") &&
           sysop.RowText(24).find(kCallerName) != std::string::npos;
  })) << sysop.ScreenText();
  sysop.Send("xy");
  ASSERT_TRUE(caller_.WaitForText("Your answer: xy", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return ScreenHolds(sysop, "Your answer: xy"); }))
      << sysop.ScreenText();

  sysop.Send(Keys::kF5);
  ASSERT_TRUE(caller_.WaitForText("Sysop has exited to DOS ...", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
    return ScreenHolds(sysop, "F5 is refused: the door runs as another user.");
  })) << sysop.ScreenText();
  // Nothing of root's terminal is the door's.
  const std::string fds = "/proc/" + std::to_string(door_->Pid()) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
    const auto target = std::filesystem::read_symlink(entry.path(), ignored);
    EXPECT_NE(target.string(), sysop.SlavePath()) << entry.path();
    EXPECT_FALSE(target.string().starts_with("/dev/pts/") && target != caller_.SlavePath())
        << entry.path() << " -> " << target;
  }
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("Your answer: xy", kWaitMs)) << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [xy]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_, &sysop}), 0) << door_->Output();
  EXPECT_TRUE(monitor->WaitForExitPumping(kWaitMs, {&sysop}).has_value());
}

// A connection to the running door's socket, with its hello said when `mode` is given.
UniqueFd ConnectAs(const std::string& path, std::optional<platform::MonitorMode> mode) {
  UniqueFd fd = platform::ConnectToDoorSocket(path);
  if (fd.IsOpen() && mode)
    Say(fd.Get(), MonitorMessage::kHello, std::string(1, static_cast<char>(*mode)));
  return fd;
}

std::string GoodbyeOf(const std::vector<platform::ReceivedMessage>& messages) {
  for (const auto& message : messages) {
    if (message.type == MonitorMessage::kGoodbye) return message.payload;
  }
  return "(no goodbye)";
}

TEST_F(MonitorTrustTest, AMonitorThatFloodsKeysIsClosedAndTheCallGoesOnOnTime) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  ASSERT_EQ(Sockets().size(), 1u);
  UniqueFd flood = ConnectAs(Sockets().front().string(), platform::MonitorMode::kAttach);
  ASSERT_TRUE(flood.IsOpen());
  // Keys as fast as the socket takes them, each message well under the bound.
  const std::string keys(500, 'a');
  bool closed = false;
  const auto until = steady_clock::now() + std::chrono::seconds(20);
  while (!closed && steady_clock::now() < until) {
    closed = !Say(flood.Get(), MonitorMessage::kKeys, keys);
    caller_.Pump(0);
  }
  EXPECT_TRUE(closed) << "the door took every key";
  EXPECT_NE(GoodbyeOf(Listen(flood.Get(), 2000)).find("too many keys waiting"), std::string::npos);

  // The caller's answer is taken at once, whatever the flood typed into it.
  const auto pressed = steady_clock::now();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [", kWaitMs)) << caller_.ScreenText();
  EXPECT_LT(steady_clock::now() - pressed, std::chrono::seconds(10));
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTrustTest, ConnectionsThatNeverSayHelloDoNotKeepTheSysopOut) {
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  ASSERT_EQ(Sockets().size(), 1u);
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 16; ++i) {
    // A full backlog refuses at once (EAGAIN) until the door has taken the ones before.
    UniqueFd connection;
    const auto until = steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!(connection = ConnectAs(Sockets().front().string(), std::nullopt)).IsOpen() &&
           errno == EAGAIN && steady_clock::now() < until) {
      caller_.Pump(20);
    }
    ASSERT_TRUE(connection.IsOpen()) << i << ": " << std::strerror(errno);
    idle.push_back(std::move(connection));
  }
  caller_.Pump(200);
  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop);
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return ScreenHolds(sysop, "Your answer:"); }))
      << sysop.ScreenText();
  sysop.Send("ok");
  ASSERT_TRUE(caller_.WaitForText("Your answer: ok", kWaitMs)) << caller_.ScreenText();
  // The silent ones are told and closed within seconds.
  for (UniqueFd& connection : idle) {
    const auto heard = Listen(connection.Get(), kWaitMs);
    EXPECT_NE(GoodbyeOf(heard).find("no hello in time"), std::string::npos) << GoodbyeOf(heard);
  }
  sysop.Send("\x1d");
  EXPECT_TRUE(monitor->WaitForExitPumping(kWaitMs, {&sysop}).has_value());
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [ok]", kWaitMs)) << caller_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTrustTest, ANameOfEscapeSequencesReachesTheSysopAsGlyphsOnly) {
  std::vector<std::string> lines = DoorSysLines();
  lines[9] =
      "\x1b]2;OWNED\x07\x1b[2J\x9b"
      "31m";
  directory_.WriteFile("DOOR.SYS", testsupport::CrLfLines(lines));
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  TestTerminal sysop(Encoding::Utf8);
  auto monitor = Attach(sysop);
  ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] { return ScreenHolds(sysop, "OWNED"); }))
      << sysop.ScreenText();
  // No byte of the name's sequences came through as a control: no OSC, no BEL, no C1 CSI.
  const std::string& received = sysop.Received();
  EXPECT_EQ(received.find("\x1b]"), std::string::npos);
  EXPECT_EQ(received.find('\x07'), std::string::npos);
  EXPECT_EQ(received.find("\x9b"), std::string::npos);
  EXPECT_EQ(received.find("\xc2\x9b"), std::string::npos);
  // As text on the status row, where the door put it.
  EXPECT_NE(sysop.RowText(24).find("]2;OWNED"), std::string::npos) << sysop.RowText(24);
  sysop.Send("\x1d");
  EXPECT_TRUE(monitor->WaitForExitPumping(kWaitMs, {&sysop}).has_value());
  caller_.Send(Keys::kEnter);
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
}

TEST_F(MonitorTrustTest, ADirectoryOpenToOthersIsLoggedByTheDoorAndSaidByTheMonitor) {
  ASSERT_EQ(mkdir(monitorDirectory_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(monitorDirectory_.c_str(), 0755), 0);
  const std::string log = directory_.PathOf("door.log").string();
  ASSERT_NO_FATAL_FAILURE(StartDoor({{"LINTEL_LOG", log}}));
  EXPECT_TRUE(Sockets().empty());
  const std::string listed = [&] {
    DoorProcess listing({kMonitorPath, "--list"}, MonitorEnvironment(), directory_.Path());
    EXPECT_TRUE(listing.Start()) << listing.StartError();
    EXPECT_EQ(listing.WaitForExit(kWaitMs), 1) << listing.Output();
    return listing.Output();
  }();
  EXPECT_NE(
      listed.find(monitorDirectory_ + " is not yours or is open to others; doors do not use it"),
      std::string::npos)
      << listed;
  caller_.Send(Keys::kEnter);
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&caller_}), 0) << door_->Output();
  const auto logged = directory_.ReadFile("door.log");
  ASSERT_TRUE(logged.has_value());
  EXPECT_NE(logged->find("Sysop monitor off: " + monitorDirectory_ +
                         " is not this user's own directory with mode 0700"),
            std::string::npos)
      << *logged;
}

}  // namespace
