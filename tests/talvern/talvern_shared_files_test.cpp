// The door's shared files as many nodes see them: doors signing up at once, another node's
// lock on the event list, a disk that fills up under a sign-up. The built door on
// pseudo-terminals, its waits sped up with libfaketime.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/locations.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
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

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 60000;

std::string ListLine(const std::string& name) {
  std::string line = "VORDIX " + name;
  line.append(14 - line.size() % 14, ' ');
  return line + "/TALVERN";
}

// Another node's lock on a file, on an open file description of its own.
class OtherNodesLock {
 public:
  explicit OtherNodesLock(const fs::path& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &range), 0) << std::strerror(errno);
  }
  ~OtherNodesLock() { Release(); }
  int Descriptor() const { return fd_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// One node: its caller's line and the door on it.
struct Node {
  TestTerminal caller;
  std::unique_ptr<DoorProcess> door;
  size_t mark = 0;

  void Type(std::string_view keys) {
    mark = caller.Received().size();
    caller.Send(keys);
  }
  bool Got(std::string_view text) const {
    return caller.Received().find(text, std::min(mark, caller.Received().size())) !=
           std::string::npos;
  }
};

class SharedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    sampleDoorSys_ = *directory_.ReadFile("node1/DOOR.SYS");
    // Each node's door finds its own drop file through PCBNODE.
    std::string config = *directory_.ReadFile("TALVERN.CFG");
    config.replace(0, config.find("\r\n"), "C:\\NODE%PCBNODE%\\DOOR.SYS");
    directory_.WriteFile("TALVERN.CFG", config);
  }

  // Node `number`'s drop file, for a caller named `name`.
  void MakeNode(int number, const std::string& name) {
    std::vector<std::string> lines = testsupport::SplitCrLf(sampleDoorSys_);
    lines[9] = name;
    std::string doorSys;
    for (const std::string& line : lines) doorSys += line + "\r\n";
    directory_.WriteFile("node" + std::to_string(number) + "/DOOR.SYS", doorSys);
  }

  // Starts node `number`'s door; `wrapper` words go before it (a shell setting a limit).
  void Start(Node& node, int number, TestTerminal* sysop = nullptr,
             std::vector<std::string> wrapper = {}, bool fastClock = true) {
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {kDoorPath, "TALVERN.CFG", "/FD"});
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = node.caller.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    env["PCBNODE"] = std::to_string(number);
    node.door = std::make_unique<DoorProcess>(args, env, directory_.Path());
    if (fastClock) node.door->UseFaketime(kFastClock);
    bool started = sysop != nullptr ? node.door->Start({&node.caller, sysop})
                                    : node.door->Start({&node.caller});
    ASSERT_TRUE(started) << node.door->StartError();
  }

  // Pumps every terminal until `condition` holds.
  static bool PumpUntil(const std::vector<TestTerminal*>& terminals,
                        const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      for (TestTerminal* terminal : terminals) terminal->Pump(terminals.size() == 1 ? 50 : 5);
    }
    return true;
  }

  // Past the banner to the menu's prompt.
  static void ToTheMenu(Node& node, const std::vector<TestTerminal*>& terminals) {
    ASSERT_TRUE(PumpUntil(terminals, [&] { return node.Got(kEnterPrompt); }))
        << node.caller.ScreenText();
    node.Type("\r");
    ASSERT_TRUE(PumpUntil(terminals, [&] { return node.Got(kPrompt); }))
        << node.caller.ScreenText();
  }

  // The line of error `code` at `location` about `file`.
  std::string ErrorLogLinePattern(int code, int location, const std::string& file) {
    return "Lintel: ERROR #  " + std::to_string(code) + "  in Line " + std::to_string(location) +
           "  ON [0-9]{2}-[0-9]{2}-[0-9]{4} AT [0-9]{2}:[0-9]{2}:[0-9]{2} FILE " + file + "\r\n";
  }

  TempDirectory directory_{"talvern-shared"};
  std::string sampleDoorSys_;
};

// Sixteen nodes signing up at once, three times each: every line of the list whole and
// every sign-up there once.
TEST_F(SharedFilesTest, SixteenDoorsSigningUpAtOnceKeepEveryLineWhole) {
  constexpr int kNodes = 16;
  constexpr int kSignUps = 3;
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<TestTerminal*> terminals;
  for (int number = 1; number <= kNodes; ++number) {
    MakeNode(number, "CALLER NUMBER " + std::to_string(number));
    nodes.push_back(std::make_unique<Node>());
    terminals.push_back(&nodes.back()->caller);
  }
  for (int number = 1; number <= kNodes; ++number) Start(*nodes[number - 1], number);
  for (auto& node : nodes) ToTheMenu(*node, terminals);
  for (int round = 0; round < kSignUps; ++round) {
    for (auto& node : nodes) node->Type("A\r");
    for (auto& node : nodes) {
      ASSERT_TRUE(PumpUntil(terminals, [&] { return node->Got(kAdded) && node->Got(kPrompt); }))
          << node->caller.ScreenText();
    }
  }
  for (auto& node : nodes) node->caller.HangUp();
  for (auto& node : nodes) EXPECT_TRUE(node->door->WaitForExit(kWaitMs).has_value());

  const std::string list = directory_.ReadFile("TALVERN.BAT").value_or("");
  EXPECT_TRUE(list.ends_with("\r\n"));
  std::map<std::string, int> seen;
  for (const std::string& line : testsupport::SplitCrLf(list)) ++seen[line];
  std::map<std::string, int> expected;
  for (int number = 1; number <= kNodes; ++number) {
    expected[ListLine("CALLER NUMBER " + std::to_string(number))] = kSignUps;
  }
  EXPECT_EQ(seen, expected) << list;
}

// Another node holds the list's lock: the sign-up waits for it, then its line comes whole.
TEST_F(SharedFilesTest, ASignUpWaitsForAnotherNodesLockThenWritesItsLineWhole) {
  MakeNode(1, "JOHN DOE");
  directory_.WriteFile("TALVERN.BAT", ListLine("MARY MAJOR") + "\r\n");
  Node node;
  Start(node, 1);
  ToTheMenu(node, {&node.caller});
  OtherNodesLock other(directory_.PathOf("TALVERN.BAT"));
  // The other node is half way through its line.
  ASSERT_GT(lseek(other.Descriptor(), 0, SEEK_END), 0);
  ASSERT_EQ(write(other.Descriptor(), "VORDIX", 6), 6);
  node.Type("A\r");
  // A short hold: two seconds of the door's sped-up clock, well inside its bound.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) node.caller.Pump(20);
  EXPECT_FALSE(node.Got(kAdded)) << "written while another node held the lock";
  const std::string rest = " RICHARD ROE  /TALVERN\r\n";
  ASSERT_EQ(write(other.Descriptor(), rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  other.Release();
  ASSERT_TRUE(PumpUntil({&node.caller}, [&] { return node.Got(kAdded); }))
      << node.caller.ScreenText();
  node.caller.HangUp();
  EXPECT_TRUE(node.door->WaitForExit(kWaitMs).has_value());
  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""),
            ListLine("MARY MAJOR") + "\r\nVORDIX RICHARD ROE  /TALVERN\r\n" + ListLine("JOHN DOE") +
                "\r\n");
}

// A lock held past the bound: error 70 in LINTEL.ERR, the sysop told which file, the list as
// it was.
TEST_F(SharedFilesTest, ALockHeldPastTheBoundIsReportedWithTheFilesName) {
  MakeNode(1, "JOHN DOE");
  const std::string before = ListLine("MARY MAJOR") + "\r\n";
  directory_.WriteFile("TALVERN.BAT", before);
  TestTerminal sysop(Encoding::Utf8);
  Node node;
  Start(node, 1, &sysop);
  ToTheMenu(node, {&node.caller, &sysop});
  OtherNodesLock other(directory_.PathOf("TALVERN.BAT"));
  node.Type("A\r");
  auto exit = node.door->WaitForExitPumping(kWaitMs, {&node.caller, &sysop});
  EXPECT_EQ(exit, 0) << node.door->Output();
  EXPECT_NE(sysop.ScreenText().find("TALVERN.BAT is locked by another node or program"),
            std::string::npos)
      << sysop.ScreenText();
  EXPECT_FALSE(node.Got(kAdded));
  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), before);
  const std::string errors = directory_.ReadFile("LINTEL.ERR").value_or("");
  EXPECT_TRUE(std::regex_match(
      errors, std::regex(ErrorLogLinePattern(70, platform::location::kEventList, "TALVERN.BAT"))))
      << errors;
}

// The BBS's SIGTERM while the door waits for another node's lock (on the real clock, whose
// bound is 10 seconds): the door ends at once as on a hang-up, DOOR.SYS written back (a new
// file renamed over it), no error logged, the list as it was.
TEST_F(SharedFilesTest, SigtermInALockWaitEndsTheCallAsAHangUpDoes) {
  MakeNode(1, "JOHN DOE");
  const std::string before = ListLine("MARY MAJOR") + "\r\n";
  directory_.WriteFile("TALVERN.BAT", before);
  struct stat dropFile {};
  ASSERT_EQ(stat(directory_.PathOf("node1/DOOR.SYS").c_str(), &dropFile), 0);
  Node node;
  Start(node, 1, nullptr, {}, false);
  ToTheMenu(node, {&node.caller});
  OtherNodesLock other(directory_.PathOf("TALVERN.BAT"));
  node.Type("A\r");
  const auto waitStarted = std::chrono::steady_clock::now();
  auto until = waitStarted + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < until) node.caller.Pump(20);
  ASSERT_TRUE(node.door->IsRunning());
  const auto signalled = std::chrono::steady_clock::now();
  node.door->SendSignal(SIGTERM);
  auto exit = node.door->WaitForExitPumping(kWaitMs, {&node.caller});
  const auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_EQ(exit, 0) << node.door->Output();
  // Loose: well inside the 10-second bound the wait would otherwise have run to.
  EXPECT_LT(std::chrono::steady_clock::now() - waitStarted, std::chrono::seconds(6));
  EXPECT_LT(took, std::chrono::seconds(5));
  struct stat after {};
  ASSERT_EQ(stat(directory_.PathOf("node1/DOOR.SYS").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, dropFile.st_ino) << "DOOR.SYS was not written back";
  EXPECT_FALSE(node.Got(kAdded));
  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), before);
  EXPECT_FALSE(directory_.ReadFile("LINTEL.ERR").has_value());
}

// The disk fills up under a sign-up (a file-size limit stands for it): error 61 in
// LINTEL.ERR, and the list keeps only whole lines, so the next caller's line is its own.
TEST_F(SharedFilesTest, ADiskFullUnderASignUpLeavesTheListWhole) {
  MakeNode(1, "JOHN DOE");
  constexpr size_t kLimitBlocks = 64;  // of 512 bytes, as the shell's ulimit counts
  const std::string line = ListLine("MARY MAJOR") + "\r\n";
  std::string before;
  while (before.size() + line.size() + 80 <= kLimitBlocks * 512 - 10) before += line;
  before +=
      "VORDIX " + std::string(kLimitBlocks * 512 - 10 - before.size() - 18, 'X') + " /TALVERN\r\n";
  ASSERT_EQ(before.size(), kLimitBlocks * 512 - 10);
  directory_.WriteFile("TALVERN.BAT", before);
  Node node;
  // A write past the limit fails (EFBIG) instead of ending the door.
  Start(node, 1, nullptr,
        {"/bin/sh", "-c",
         "trap '' XFSZ; ulimit -f " + std::to_string(kLimitBlocks) + "; exec \"$0\" \"$@\""});
  ToTheMenu(node, {&node.caller});
  node.Type("A\r");
  auto exit = node.door->WaitForExitPumping(kWaitMs, {&node.caller});
  EXPECT_EQ(exit, 0) << node.door->Output();
  EXPECT_FALSE(node.Got(kAdded));
  EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or(""), before);
  const std::string errors = directory_.ReadFile("LINTEL.ERR").value_or("");
  EXPECT_TRUE(
      std::regex_match(errors, std::regex(ErrorLogLinePattern(61, platform::location::kEventList,
                                                              directory_.Path() + "/TALVERN.BAT"))))
      << errors;
}

}  // namespace
