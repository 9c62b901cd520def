// What the sysop monitor's end-to-end tests share: the kit door running headless (no local
// console) with a test caller on COM1, and lintel-monitor listing it or attached to it on a
// test terminal.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/monitor/monitor_directory.h"
#include "platform/monitor/monitor_protocol.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace monitortest {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::FileWrites;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

constexpr int kWaitMs = 30000;
const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";
const std::string kMonitorPath = LINTEL_BINARY_DIR "/bin/lintel-monitor";
const std::string kCallerName = "Jane Caller";
constexpr int kMinutesAtStart = 45;
// Where the status line's row 25 shows the minutes left.
constexpr int kStatusMinutesColumn = 70;

inline std::vector<std::string> DoorSysLines() {
  // clang-format off
  return {"COM1:", "14400", "8", "1", "19200", "Y", "N", "Y", "N", kCallerName,
      "RIVERTON, WY", "307-555-0101", "307-555-0102", "HIDDEN", "50", "12", "03-01-26", "2700",
      std::to_string(kMinutesAtStart), "GR", "24", "N", "1,2", "1", "12/31/29", "23", "Z", "4",
      "9", "100", "1024", "05/06/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SAM SYSOP", "JANE",
      "02:30", "Y", "Y", "N", "7", "0", "02/27/26", "09:05", "18:30", "10", "2", "512", "2048",
      "Regular caller", "3", "4"};
  // clang-format on
}

inline bool WaitUntil(const std::vector<TestTerminal*>& terminals,
                      const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (TestTerminal* terminal : terminals) terminal->Pump(20);
  }
  return true;
}

// The rows 1 to `rows` of `terminal`, cut to `columns`.
inline std::vector<std::string> Rows(const TestTerminal& terminal, int rows = TestTerminal::kRows,
                                     int columns = TestTerminal::kColumns) {
  std::vector<std::string> shown;
  for (int row = 1; row <= rows; ++row) shown.push_back(terminal.RowText(row).substr(0, columns));
  return shown;
}

// What `run` returns, run in a child process as user nobody (the tests run as root).
inline std::string AsNobody(const std::function<std::string()>& run) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const std::string result = run();
    const ssize_t ignored = write(ends[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(ends[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, got);
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

// Says hello in `mode` on the door's socket at `path` and returns all the door sends until it
// closes or goes quiet for two seconds.
inline std::string HelloAndAnswer(const std::string& path, platform::MonitorMode mode) {
  const platform::UniqueFd connection = platform::ConnectToDoorSocket(path);
  const int fd = connection.Get();
  if (fd < 0) return std::string("cannot connect: ") + std::strerror(errno);
  const std::string hello = platform::EncodeMonitorMessage(platform::MonitorMessage::kHello,
                                                           std::string(1, static_cast<char>(mode)));
  std::string answer;
  // A door that refuses the peer may answer and close before the hello is even written: the
  // write then fails (without SIGPIPE), and its answer is still there to read.
  (void)send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  char buffer[4096];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, 2000) <= 0) break;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

inline bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  return terminal.ScreenText().find(text) != std::string::npos;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.WriteFile("CFG.TXT", "c:\\door.sys\r\n NightOwl \r\nSam\r\nSysop\r\n");
    directory_.WriteFile("DOOR.SYS", testsupport::CrLfLines(DoorSysLines()));
    monitorDirectory_ = directory_.PathOf("monitor").string();
  }

  std::map<std::string, std::string> MonitorEnvironment() const {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_MONITOR_DIR"] = monitorDirectory_;
    return env;
  }

  // Headless unless `console` is given: then that is the door's own console.
  void StartDoor(std::map<std::string, std::string> extra = {}, TestTerminal* console = nullptr) {
    auto env = MonitorEnvironment();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = console != nullptr ? console->SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = directory_.Path();
    for (auto& [name, value] : extra) env[name] = value;
    std::vector<std::string> args = doorRunAs_;
    args.insert(args.end(), {kDoorPath, "CFG.TXT", "/FD"});
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    const bool started =
        console != nullptr ? door_->Start({&caller_, console}) : door_->Start({&caller_});
    ASSERT_TRUE(started) << door_->StartError();
    ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
  }

  // lintel-monitor with `args`, its output into a file; waits for it to end.
  std::string RunListing() {
    DoorProcess listing({kMonitorPath}, MonitorEnvironment(), directory_.Path());
    EXPECT_TRUE(listing.Start()) << listing.StartError();
    EXPECT_EQ(listing.WaitForExit(kWaitMs), 0) << listing.Output();
    return listing.Output();
  }

  // lintel-monitor attached to node 1 on `terminal`, as a sysop runs it in a terminal.
  std::unique_ptr<DoorProcess> Attach(TestTerminal& terminal,
                                      std::vector<std::string> words = {"1"}) {
    std::vector<std::string> args{kMonitorPath};
    args.insert(args.end(), words.begin(), words.end());
    auto monitor = std::make_unique<DoorProcess>(args, MonitorEnvironment(), directory_.Path());
    monitor->SetStandardInput(terminal.SlavePath());
    monitor->SetStandardOutput(terminal.SlavePath());
    monitor->SetControllingTerminal(terminal.SlavePath());
    EXPECT_TRUE(monitor->Start({&terminal})) << monitor->StartError();
    return monitor;
  }

  // The door, with `script` as the sysop's shell.
  void StartDoorWithShell(const std::string& script) {
    directory_.WriteFile("shell.sh", script);
    ASSERT_EQ(chmod(directory_.PathOf("shell.sh").c_str(), 0755), 0);
    StartDoor({{"SHELL", directory_.PathOf("shell.sh").string()}});
  }

  // The caller half-way through an answer, `monitor` attached on `sysop` and F5 pressed there;
  // back once the shell (its script prints "shell on the monitor") runs on the monitor's
  // terminal.
  void ShellFromTheMonitor(TestTerminal& sysop, std::unique_ptr<DoorProcess>& monitor) {
    caller_.Send("be");
    ASSERT_TRUE(caller_.WaitForText("Your answer: be", kWaitMs)) << caller_.ScreenText();
    monitor = Attach(sysop);
    ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
      return ScreenHolds(sysop, "Your answer: be");
    })) << sysop.ScreenText();
    sysop.Send(Keys::kF5);
    ASSERT_TRUE(caller_.WaitForText("Sysop has exited to DOS ...", kWaitMs))
        << caller_.ScreenText();
    ASSERT_TRUE(WaitUntil({&sysop, &caller_}, [&] {
      return sysop.Received().find("shell on the monitor") != std::string::npos;
    })) << sysop.Received();
  }

  std::vector<std::filesystem::path> Sockets() const {
    std::vector<std::filesystem::path> found;
    for (const auto& socket : platform::ListDoorSockets(monitorDirectory_)) {
      found.push_back(socket.path);
    }
    return found;
  }

  int DoorSysMinutesLeft() const {
    auto written = directory_.ReadFile("DOOR.SYS");
    if (!written) return -1;
    return std::atoi(testsupport::SplitCrLf(*written).at(18).c_str());
  }

  TempDirectory directory_{"monitor-e2e"};
  std::vector<std::string> doorRunAs_;  // in front of the door's command (setpriv ...)
  std::string monitorDirectory_;
  TestTerminal caller_;
  std::unique_ptr<DoorProcess> door_;
};

}  // namespace monitortest
