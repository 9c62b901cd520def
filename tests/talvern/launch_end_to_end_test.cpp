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
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/socket_caller.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::SocketCaller;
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
  EXPECT_EQ(commands, kWillEcho + kWillSga + Cmd('\xfd', 3) + kDoNaws + kDoTtype + kTtypeSend)
      << "the offers and the question for the type, nothing twice";
  EXPECT_EQ(Count(commands, kWillEcho), 1u) << "answered once, not renegotiated";
  EXPECT_EQ(Count(commands, kDoNaws), 1u);
  EXPECT_EQ(Count(commands, kDoTtype), 1u);
  EXPECT_EQ(Count(commands, kTtypeSend), 1u);
  ExpectDoor32SysWrittenBack();
}

// An answer to the cursor-position query as a terminal sends it: ESC [ row ; column R. On a
// client in line mode its own echo shows it on the caller's screen.
bool HoldsCursorReport(std::string_view text) {
  for (size_t at = text.find('R'); at != std::string_view::npos; at = text.find('R', at + 1)) {
    size_t digits = at;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1]))) --digits;
    if (digits < at && digits > 0 && text[digits - 1] == ';') return true;
  }
  return false;
}

// A client that answers every negotiation of the door with its opposite (DONT for WILL, DO
// for WONT, ...): the exchange dies out, and the call goes on as any other.
TEST_F(LaunchTest, AClientAnsweringEveryNegotiationWithItsOppositeIsNoLoop) {
  testsupport::LoopbackListener bbs;
  const int client = testsupport::ConnectToLoopback(bbs.port());
  ASSERT_GE(client, 0);
  const int accepted = bbs.Accept(true, kWaitMs);
  ASSERT_GE(accepted, 0);
  UseDoor32Sys("2", std::to_string(accepted));
  SocketCaller caller(client, terminal_, true);
  caller.OnNegotiation([&](std::string_view command) {
    static constexpr char kOpposite[] = {'\xfe', '\xfd', '\xfc', '\xfb'};  // of WILL..DONT
    const auto index = static_cast<unsigned char>(command[1]) - 0xFB;
    caller.SendRaw(Cmd(kOpposite[index], command[2]));
  });
  // And it asks for what the door agrees to, so the door has something to take back.
  caller.SendRaw(Cmd('\xfd', 0) + Cmd('\xfb', 0) + kDoEcho);
  StartDoor({});
  close(accepted);
  WholeAnsiCall(caller, [] {});
  EXPECT_LT(caller.Commands().size(), 2000u) << "the door kept answering";
}

// As a telnet BBS does before it starts a door: it echoes and suppresses go-ahead, and asks for
// the window size; the client's answers reach the door. Or a BBS that says nothing.
struct BbsGreeting {
  const char* what;
  std::string bytes;
};
class RealTelnetClientTest : public LaunchTest,
                             public ::testing::WithParamInterface<BbsGreeting> {};

// The real telnet client on a pseudo-terminal, connected to the BBS's socket, which the door
// then takes over from DOOR32.SYS. Whether or not the BBS negotiated first, the client is in
// character mode from the first key: the probe's answers are not echoed, the ANSI menu shows,
// each key reaches the door as it is typed and shows once (the door's echo, in the answer's
// colour), and A, V and Q do what they do.
TEST_P(RealTelnetClientTest, IsInCharacterModeFromTheFirstKey) {
  if (!fs::exists("/usr/bin/telnet")) GTEST_SKIP() << "telnet is not installed";
  const BbsGreeting& c = GetParam();
  TestTerminal& terminal = terminal_;
  testsupport::LoopbackListener bbs;
  DoorProcess client({"/usr/bin/telnet", "127.0.0.1", std::to_string(bbs.port())},
                     {{"TERM", "ansi"}, {"PATH", "/usr/bin:/bin"}}, directory_.Path());
  client.SetStandardInput(terminal.SlavePath());
  client.SetStandardOutput(terminal.SlavePath());
  client.SetControllingTerminal(terminal.SlavePath());
  ASSERT_TRUE(client.Start({&terminal})) << client.StartError();
  const int accepted = bbs.Accept(true, kWaitMs);
  ASSERT_GE(accepted, 0);
  if (!c.bytes.empty()) {
    ASSERT_EQ(send(accepted, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()));
  }
  UseDoor32Sys("2", std::to_string(accepted));
  StartDoor({});
  close(accepted);

  std::string everything;  // all the caller's screen was sent, for the probe's answers
  auto waitUntil = [&](const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      terminal.Pump(50);
    }
    return true;
  };
  auto waitFor = [&](std::string_view text) {
    return waitUntil([&] { return terminal.Received().find(text) != std::string::npos; });
  };
  auto press = [&](std::string_view keys) {
    everything += terminal.Received();
    terminal.ClearReceived();
    terminal.Send(keys);
  };
  // One menu key without Enter: the door has it at once and echoes it, once, in colour 3
  // after the prompt (a client's own echo would show it in the prompt's colour 11).
  const int answerColumn = 4 + static_cast<int>(kPrompt.size());
  auto menuKey = [&](char key) {
    press(std::string(1, key));
    EXPECT_TRUE(waitUntil([&] {
      return terminal.RowText(21).find(std::string(kPrompt) + key) != std::string::npos &&
             terminal.CellColours(21, answerColumn).fg == 3;
    })) << key
        << " did not reach the door:\n"
        << terminal.ScreenText();
    EXPECT_EQ(Count(terminal.Received(), std::string(1, key)), 1u) << "shown twice";
    EXPECT_EQ(terminal.RowText(21).find(std::string(kPrompt) + key + key), std::string::npos);
    press("\r");
  };

  ASSERT_TRUE(waitFor("  LOADING TALVERN...")) << terminal.ScreenText() << door_->Output();
  ASSERT_TRUE(waitFor(kEnterPrompt));
  EXPECT_NE(terminal.Received().find("RIP NOT DETECTED"), std::string::npos);
  press("\r");
  ASSERT_TRUE(waitFor(kPrompt)) << terminal.ScreenText();
  EXPECT_NE(terminal.Received().find(kAnsiMenuText), std::string::npos) << "the ANSI probe failed";

  menuKey('A');
  ASSERT_TRUE(waitFor(kAdded)) << terminal.ScreenText();
  ASSERT_TRUE(waitFor(kPrompt));
  menuKey('V');
  ASSERT_TRUE(waitFor(kJohnDoeLine)) << terminal.ScreenText();
  ASSERT_TRUE(waitFor(kEnterPrompt));
  press("\r");
  ASSERT_TRUE(waitFor(kEnterPrompt));
  press("\r");
  ASSERT_TRUE(waitFor(kPrompt));
  menuKey('Q');
  ASSERT_TRUE(waitFor(kEnterPrompt)) << terminal.ScreenText();
  press("\r");
  ASSERT_TRUE(waitFor("reloads.")) << terminal.ScreenText();
  EXPECT_EQ(door_->WaitForExitPumping(kWaitMs, {&terminal}), 0) << door_->Output();
  everything += terminal.Received();
  EXPECT_FALSE(HoldsCursorReport(everything)) << "the client echoed the probe's answer";
  EXPECT_EQ(everything.find("^["), std::string::npos);
  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), kJohnDoeLine + "\r\n");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
  ExpectDoor32SysWrittenBack();
  client.Kill();
}

INSTANTIATE_TEST_SUITE_P(Greetings, RealTelnetClientTest,
                         ::testing::Values(BbsGreeting{"Negotiated",
                                                       kWillEcho + kWillSga + kDoNaws},
                                           BbsGreeting{"Silent", ""}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(LaunchTest, ConnectBackToTheBbsSocketForAWholeCall) {
  testsupport::LoopbackListener bbs;
  StartDoor({{"LINTEL_COM1", "tcp:127.0.0.1:" + std::to_string(bbs.port())}});
  const int accepted = bbs.Accept(false, kWaitMs);
  ASSERT_GE(accepted, 0) << door_->Output();
  SocketCaller caller(accepted, terminal_, false);
  WholeAnsiCall(caller, [] {});
  EXPECT_EQ(terminal_.Received().find('\xff'), std::string::npos);
}

// zlib's form of `bytes`, as a client that compresses would send it.
std::string Compressed(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  out.resize(size);
  return out;
}

// The door's CPU seconds so far and its peak resident memory in kB, from /proc.
std::pair<double, long> CpuAndPeakMemory(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double cpu = field.size() > 12 ? (std::stod(field[11]) + std::stod(field[12])) / ticks : -1;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  long peak = -1;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) peak = std::stol(line.substr(6));
  }
  return {cpu, peak};
}

// A client on the telnet socket that opens a sub-negotiation inside another to start
// compression, then sends a compressed "A" Enter and 65 KB that inflate to 64 MB: no option
// starts, so all of it is plain bytes the menu does not take, and the door neither grows nor
// burns a core on it.
TEST_F(LaunchTest, ANestedSubNegotiationStartsNoCompression) {
  testsupport::LoopbackListener bbs;
  const int client = testsupport::ConnectToLoopback(bbs.port());
  ASSERT_GE(client, 0);
  const int accepted = bbs.Accept(true, kWaitMs);
  ASSERT_GE(accepted, 0);
  UseDoor32Sys("2", std::to_string(accepted));
  SocketCaller caller(client, terminal_, true);
  StartDoor({});
  close(accepted);
  ASSERT_TRUE(caller.Gets(kEnterPrompt)) << caller.Since() << door_->Output();
  caller.Type("\r");
  ASSERT_TRUE(caller.Gets(kPrompt));
  [[maybe_unused]] const auto [cpuBefore, peakBefore] = CpuAndPeakMemory(door_->Pid());

  const std::string stream =
      std::string{kIac, '\xfa', 24, kIac, '\xfa', 86, kIac, '\xf0', 86, kIac, '\xf0'} +
      Compressed("A\r\n") + Compressed(std::string(64 << 20, '\0'));
  // In pieces, taking in the door's echo meanwhile so neither side waits on the other.
  for (size_t sent = 0; sent < stream.size();) {
    const ssize_t count =
        send(client, stream.data() + sent, std::min<size_t>(1024, stream.size() - sent),
             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count > 0) sent += static_cast<size_t>(count);
    caller.Pump();
  }
  // Enter ends whatever line the bytes left, Q then quits: the door took in all before it.
  caller.Type("\rQ\r");
  ASSERT_TRUE(caller.Gets(kNotifyText)) << caller.Since();
  [[maybe_unused]] const auto [cpuAfter, peakAfter] = CpuAndPeakMemory(door_->Pid());
  ASSERT_TRUE(caller.Gets(kEnterPrompt));
  caller.Type("\r");
  ASSERT_TRUE(caller.PumpUntil([&] { return caller.Closed(); }));
  EXPECT_EQ(door_->WaitForExit(kWaitMs), 0) << door_->Output();
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT")) << "nothing signed up";
#ifndef __SANITIZE_ADDRESS__
  // An inflating door took 9 CPU seconds and 12 MB on this stream; the sanitizers' own costs
  // leave nothing to compare in their build.
  EXPECT_LT(cpuAfter - cpuBefore, 1.0) << "CPU seconds on the stream";
  EXPECT_LT(peakAfter, 10 * 1024) << "peak resident kB (" << peakBefore << " before)";
#endif
  EXPECT_EQ(Count(caller.Commands(), std::string{kIac, '\xfd', 86}), 0u) << "no DO COMPRESS2";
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
