// The door started the ways BBS software on Linux starts doors: on an inherited telnet socket
// named by DOOR32.SYS, connecting back to the BBS's socket (tcp:), and for a UTF-8 terminal.
// The caller's screen is a test terminal; on a socket a small bridge in front of it plays the
// caller's telnet client, so the test also puts raw telnet commands on the wire.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

constexpr int kWaitMs = 40000;

// Only the ANSI menu holds this: the terminal probe found ANSI.

constexpr char kIac = '\xff';
std::string Cmd(char command, char option) {
  return {kIac, command, option};
}
const std::string kDoEcho = Cmd('\xfd', 1);
const std::string kWillEcho = Cmd('\xfb', 1);
const std::string kWillNaws = Cmd('\xfb', 31);
const std::string kDoNaws = Cmd('\xfd', 31);
const std::string kWillTtype = Cmd('\xfb', 24);
const std::string kDoTtype = Cmd('\xfd', 24);
const std::string kWillSga = Cmd('\xfb', 3);
// A window of 65 x 24: the 65 is an "A", which must never sign the caller up.
const std::string kNaws65x24 = std::string{kIac, '\xfa', 31, 0, 65, 0, 24, kIac, '\xf0'};
const std::string kTtypeIsXterm =
    std::string{kIac, '\xfa', 24, 0} + "XTERM" + std::string{kIac, '\xf0'};
const std::string kTtypeSend = std::string{kIac, '\xfa', 24, 1, kIac, '\xf0'};

size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// The caller's end of a socket, shown on a test terminal: what the door sends goes to the
// screen (with `telnet`, its commands are taken out and kept, 255 255 is 255), what the
// terminal sends goes back (with `telnet`, 255 doubled and CR as CR NUL).
class SocketCaller {
 public:
  SocketCaller(int socketFd, TestTerminal& terminal, bool telnet)
      : socket_(socketFd), terminal_(terminal), telnet_(telnet) {
    slave_ = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    terminal.CloseSlave();
  }
  ~SocketCaller() {
    if (socket_ >= 0) close(socket_);
    if (slave_ >= 0) close(slave_);
  }

  // Raw bytes on the wire, as a telnet client sends its commands.
  void SendRaw(const std::string& bytes) { SendAll(bytes); }
  // Moves what is there both ways and lets the terminal take it in.
  void Pump() {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {slave_, POLLIN, 0}};
    poll(fds, 2, 20);
    char chunk[4096];
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) closed_ = true;
      if (n > 0) TakeFromDoor(std::string_view(chunk, static_cast<size_t>(n)));
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(slave_, chunk, sizeof chunk);
      if (n > 0) SendFromTerminal(std::string_view(chunk, static_cast<size_t>(n)));
    }
    terminal_.Pump(5);
  }
  bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Pump();
    }
    return true;
  }
  void Type(std::string_view keys) {
    mark_ = data_.size();
    terminal_.Send(keys);
  }
  bool Gets(std::string_view text, size_t times = 1) {
    return PumpUntil([&] { return Count(Since(), text) >= times; });
  }
  std::string Since() const { return data_.substr(std::min(mark_, data_.size())); }
  const std::string& Commands() const { return commands_; }
  bool Closed() const { return closed_; }

 private:
  void SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void SendFromTerminal(std::string_view bytes) {
    if (!telnet_) return SendAll(bytes);
    std::string wire;
    for (char c : bytes) {
      wire += c;
      if (c == kIac) wire += kIac;
      if (c == '\r') wire += '\0';
    }
    SendAll(wire);
  }
  // Just enough of the client's side to take the door's commands out of what it shows.
  void TakeFromDoor(std::string_view bytes) {
    std::string shown;
    for (char c : bytes) {
      if (!telnet_) {
        shown += c;
        continue;
      }
      if (!pending_.empty()) {
        pending_ += c;
        const unsigned char second = static_cast<unsigned char>(pending_[1]);
        if (pending_.size() == 2 && second == 0xFF) {
          shown += kIac;
          pending_.clear();
        } else if (second >= 0xFB && pending_.size() == 3) {
          commands_ += pending_;
          pending_.clear();
        } else if (second == 0xFA && pending_.size() > 3 && pending_.ends_with("\xff\xf0")) {
          commands_ += pending_;
          pending_.clear();
        } else if (pending_.size() == 2 && second < 0xFA) {
          commands_ += pending_;
          pending_.clear();
        }
        continue;
      }
      if (c == kIac) {
        pending_ += c;
        continue;
      }
      shown += c;
    }
    data_ += shown;
    if (!shown.empty() && write(slave_, shown.data(), shown.size()) < 0) return;
  }

  int socket_;
  int slave_ = -1;
  TestTerminal& terminal_;
  bool telnet_;
  std::string pending_;
  std::string commands_;
  std::string data_;
  size_t mark_ = 0;
  bool closed_ = false;
};

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
  }

  // The configuration names DOOR32.SYS, which is written with `commType` and `handle`.
  void UseDoor32Sys(const std::string& commType, const std::string& handle) {
    directory_.WriteFile("TALVERN.CFG",
                         "C:\\NODE1\\DOOR32.SYS\r\nHarbour Lights BBS\r\nJane\r\nDoe\r\n");
    door32Sys_ = {commType, handle,     "38400",  "Harbour Lights 3.0",
                  "17",     "John Doe", "Johnny", "110",
                  "60",     "1",        "1"};
    directory_.WriteFile("node1/DOOR32.SYS", testsupport::CrLfLines(door32Sys_));
  }
  std::vector<std::string> Door32SysNow() {
    return testsupport::SplitCrLf(directory_.ReadFile("node1/DOOR32.SYS").value_or(""));
  }
  void ExpectDoor32SysWrittenBack() {
    std::vector<std::string> written = Door32SysNow();
    ASSERT_EQ(written.size(), 11u);
    const int minutesLeft = std::atoi(written[8].c_str());
    EXPECT_GE(minutesLeft, 40) << written[8];
    EXPECT_LE(minutesLeft, 60) << written[8];
    written[8] = door32Sys_[8];
    EXPECT_EQ(written, door32Sys_);
  }

  void StartDoor(std::map<std::string, std::string> settings) {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_CONSOLE"] = "none";
    for (auto& [name, value] : settings) env[name] = value;
    door_ = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "TALVERN.CFG", "/FD"},
                                          env, directory_.Path());
    door_->UseFaketime(kFastClock);
    ASSERT_TRUE(door_->Start()) << door_->StartError();
  }

  // The ANSI call of a caller on a socket: banner, A, V, Q.
  void WholeAnsiCall(SocketCaller& caller, const std::function<void()>& beforeEachKey) {
    ASSERT_TRUE(caller.Gets("  LOADING TALVERN...")) << caller.Since() << door_->Output();
    ASSERT_TRUE(caller.Gets(kEnterPrompt));
    beforeEachKey();
    caller.Type("\r");
    ASSERT_TRUE(caller.Gets(kAnsiMenuText));
    ASSERT_TRUE(caller.Gets(kPrompt));

    beforeEachKey();
    caller.Type("A\r");
    ASSERT_TRUE(caller.Gets(kAdded)) << caller.Since();
    ASSERT_TRUE(caller.Gets(kPrompt));

    beforeEachKey();
    caller.Type("V\r");
    ASSERT_TRUE(caller.Gets(kJohnDoeLine));
    ASSERT_TRUE(caller.Gets(kEnterPrompt));
    caller.Type("\r");
    ASSERT_TRUE(caller.Gets(kEnterPrompt));
    caller.Type("\r");
    ASSERT_TRUE(caller.Gets(kPrompt));

    beforeEachKey();
    caller.Type("Q\r");
    ASSERT_TRUE(caller.Gets(kEnterPrompt));
    caller.Type("\r");
    ASSERT_TRUE(caller.Gets("reloads."));
    EXPECT_NE(terminal_.ScreenText().find(kReload), std::string::npos) << terminal_.ScreenText();
    ASSERT_TRUE(caller.PumpUntil([&] { return caller.Closed(); })) << "the door let go";
    EXPECT_EQ(door_->WaitForExit(kWaitMs), 0) << door_->Output();
    EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), kJohnDoeLine + "\r\n")
        << "A acted once, and nothing else signed up";
    EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
  }

  TempDirectory directory_{"talvern-launch"};
  TestTerminal terminal_;
  std::vector<std::string> door32Sys_;
  std::unique_ptr<DoorProcess> door_;
};

TEST_F(LaunchTest, Door32SysTelnetSocketWithAScriptedClient) {
  testsupport::LoopbackListener bbs;
  const int client = testsupport::ConnectToLoopback(bbs.port());
  ASSERT_GE(client, 0);
  const int accepted = bbs.Accept(true, kWaitMs);
  ASSERT_GE(accepted, 0);
  UseDoor32Sys("2", std::to_string(accepted));
  SocketCaller caller(client, terminal_, true);
  // What the client says as the door starts: it wants the door to echo, and offers its
  // window size and terminal type.
  caller.SendRaw(kDoEcho + kWillNaws + kNaws65x24 + kWillTtype);
  StartDoor({});
  close(accepted);

  WholeAnsiCall(caller, [&] {
    // During the call: window reports, the terminal type, a 255 among the keys.
    caller.SendRaw(kNaws65x24 + kTtypeIsXterm + std::string{kIac, kIac});
  });
  const std::string& commands = caller.Commands();
  EXPECT_EQ(Count(commands, kWillEcho), 1u) << "answered once, not renegotiated";
  EXPECT_EQ(Count(commands, kDoNaws), 1u);
  EXPECT_EQ(Count(commands, kDoTtype), 1u);
  EXPECT_EQ(Count(commands, kTtypeSend), 1u);
  ExpectDoor32SysWrittenBack();
}

TEST_F(LaunchTest, TheRealTelnetClientThroughTheBannerToQ) {
  if (!fs::exists("/usr/bin/telnet")) GTEST_SKIP() << "telnet is not installed";
  testsupport::LoopbackListener bbs;
  DoorProcess client({"/usr/bin/telnet", "127.0.0.1", std::to_string(bbs.port())},
                     {{"TERM", "ansi"}, {"PATH", "/usr/bin:/bin"}}, directory_.Path());
  client.SetStandardInput(terminal_.SlavePath());
  client.SetStandardOutput(terminal_.SlavePath());
  client.SetControllingTerminal(terminal_.SlavePath());
  ASSERT_TRUE(client.Start({&terminal_})) << client.StartError();
  const int accepted = bbs.Accept(true, kWaitMs);
  ASSERT_GE(accepted, 0);
  // As a telnet BBS does before it starts a door: the BBS echoes and suppresses go-ahead,
  // and asks for the window size; the client's answers reach the door.
  const std::string offers = kWillEcho + kWillSga + kDoNaws;
  ASSERT_EQ(send(accepted, offers.data(), offers.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(offers.size()));
  UseDoor32Sys("2", std::to_string(accepted));
  StartDoor({});
  close(accepted);

  auto waitFor = [&](std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (terminal_.Received().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      terminal_.Pump(50);
    }
    return true;
  };
  ASSERT_TRUE(waitFor("  LOADING TALVERN...")) << terminal_.ScreenText() << door_->Output();
  ASSERT_TRUE(waitFor(kEnterPrompt));
  EXPECT_NE(terminal_.Received().find("RIP NOT DETECTED"), std::string::npos);
  terminal_.ClearReceived();
  terminal_.Send("\r");
  ASSERT_TRUE(waitFor(kPrompt)) << terminal_.ScreenText();
  EXPECT_NE(terminal_.Received().find(kAnsiMenuText), std::string::npos) << "the ANSI probe failed";
  terminal_.ClearReceived();
  terminal_.Send("Q\r");
  ASSERT_TRUE(waitFor(kEnterPrompt)) << terminal_.ScreenText();
  terminal_.Send("\r");
  ASSERT_TRUE(waitFor("reloads.")) << terminal_.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&terminal_}), 0) << door_->Output();
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT"));
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
  ExpectDoor32SysWrittenBack();
  client.Kill();
}

TEST_F(LaunchTest, ConnectBackToTheBbsSocketForAWholeCall) {
  testsupport::LoopbackListener bbs;
  StartDoor({{"LINTEL_COM1", "tcp:127.0.0.1:" + std::to_string(bbs.port())}});
  const int accepted = bbs.Accept(false, kWaitMs);
  ASSERT_GE(accepted, 0) << door_->Output();
  SocketCaller caller(accepted, terminal_, false);
  WholeAnsiCall(caller, [] {});
  EXPECT_EQ(terminal_.Received().find('\xff'), std::string::npos);
}

TEST_F(LaunchTest, ARefusedConnectBackEndsWithTheErrorLineAndNothingWrittenBack) {
  uint16_t closedPort = 0;
  {
    testsupport::LoopbackListener gone;
    closedPort = gone.port();
  }
  const auto doorSys = directory_.ReadFile("node1/DOOR.SYS");
  StartDoor({{"LINTEL_COM1", "tcp:127.0.0.1:" + std::to_string(closedPort)}});
  EXPECT_EQ(door_->WaitForExit(kWaitMs), 0) << door_->Output();
  const auto log = testsupport::SplitCrLf(directory_.ReadFile("LINTEL.ERR").value_or(""));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ERROR #  68  in Line 904"), std::string::npos) << log[0];
  EXPECT_EQ(directory_.ReadFile("node1/DOOR.SYS"), doorSys);
  EXPECT_FALSE(directory_.Exists("TALVERN.LOG"));
}

// A DOOR32.SYS the door cannot run on is logged with its own location and stays as it was:
// a closed handle, one the BBS never passed (3-5 are the door's own descriptors then: the
// hang-up pipe, the monitor's), a comm type that is no whole number 0-2.
TEST_F(LaunchTest, ADoor32SysTheDoorCannotRunOnIsLoggedAndNothingIsWrittenBack) {
  struct Case {
    const char* commType;
    const char* handle;
    const char* logged;
  };
  const Case cases[] = {
      {"2", "77", "ERROR #  52  in Line 1013"},    {"2", "3", "ERROR #  52  in Line 1013"},
      {"2", "4", "ERROR #  52  in Line 1013"},     {"1", "5", "ERROR #  52  in Line 1013"},
      {"telnet", "0", "ERROR #  5  in Line 1011"}, {"", "0", "ERROR #  5  in Line 1011"},
  };
  // The BBS passes nothing: whatever the test program holds open stays out of the door.
  for (int fd = 3; fd <= 5; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " " + c.handle);
    fs::remove(directory_.PathOf("LINTEL.ERR"));
    UseDoor32Sys(c.commType, c.handle);
    StartDoor({});
    EXPECT_EQ(door_->WaitForExit(kWaitMs), 0) << door_->Output();
    const auto log = testsupport::SplitCrLf(directory_.ReadFile("LINTEL.ERR").value_or(""));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(c.logged), std::string::npos) << log[0];
    EXPECT_EQ(Door32SysNow(), door32Sys_);
  }
}

TEST_F(LaunchTest, AUtf8TerminalShowsTheBoxArtWhereACp437TerminalDoes) {
  std::map<Encoding, std::vector<std::string>> menus;
  for (Encoding encoding : {Encoding::Cp437, Encoding::Utf8}) {
    SCOPED_TRACE(encoding == Encoding::Utf8 ? "UTF-8" : "CP437");
    TestTerminal caller(encoding);
    std::map<std::string, std::string> settings{{"LINTEL_COM1", caller.SlavePath()}};
    if (encoding == Encoding::Utf8) settings["LINTEL_CALLER_CHARSET"] = "utf-8";
    StartDoor(settings);
    caller.CloseSlave();
    auto waitFor = [&](std::string_view text) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
      while (caller.Received().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        caller.Pump(50);
      }
      return true;
    };
    ASSERT_TRUE(waitFor(kEnterPrompt));
    caller.ClearReceived();
    caller.Send("\r");
    ASSERT_TRUE(waitFor(kPrompt));
    std::vector<std::string>& rows = menus[encoding];
    for (int row = 1; row <= 23; ++row) rows.push_back(caller.RowText(row));
    const std::string& received = caller.Received();
    if (encoding == Encoding::Utf8) {
      EXPECT_NE(received.find("═"), std::string::npos);
      EXPECT_NE(received.find("║"), std::string::npos);
      EXPECT_EQ(received.find('\xcd'), std::string::npos) << "no raw CP437 bytes";
    } else {
      EXPECT_NE(received.find('\xcd'), std::string::npos);
    }
    caller.HangUp();
    EXPECT_EQ(door_->WaitForExit(kWaitMs), 0);
  }
  EXPECT_EQ(menus[Encoding::Utf8], menus[Encoding::Cp437]);
  bool boxes = false;
  for (const std::string& row : menus[Encoding::Cp437]) {
    boxes = boxes || row.find('\xcd') != std::string::npos || row.find('\xba') != std::string::npos;
  }
  EXPECT_TRUE(boxes) << "the menu has box art to compare";
}

}  // namespace
