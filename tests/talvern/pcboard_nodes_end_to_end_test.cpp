// Two PCBoard nodes on one BBS tree: each runs the built door for its own caller, and both
// write their callers' records back into the one user file at the end of the call. The
// doors on pseudo-terminals, their waits sped up with libfaketime.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/getsys/pcboard_test_files.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::RecordBytes;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 60000;
constexpr size_t kUserRecord = 400;
constexpr size_t kCity = 25;
constexpr size_t kDataPhone = 61;
constexpr size_t kHomePhone = 74;
// PCBOARD.SYS: minutes used and minutes left, the fields the call's time changes.
constexpr size_t kMinutesUsed = 54;
constexpr size_t kMinutesLeft = 109;

std::string Padded(std::string_view text, size_t width) {
  std::string field(text);
  field.resize(width, ' ');
  return field;
}

// One PCBoard node: its caller's line, its door, and what its caller is.
struct PcboardNode {
  int number;
  int userRecord;
  std::string firstName;
  std::string userName;
  TestTerminal caller;
  std::unique_ptr<DoorProcess> door;
  size_t mark = 0;

  PcboardNode(int node, int record, std::string first, std::string name)
      : number(node), userRecord(record), firstName(std::move(first)), userName(std::move(name)) {}
  std::string Folder() const { return "NODE" + std::to_string(number); }
  void Type(std::string_view keys) {
    mark = caller.Received().size();
    caller.Send(keys);
  }
  bool Got(std::string_view text) const {
    return caller.Received().find(text, std::min(mark, caller.Received().size())) !=
           std::string::npos;
  }
};

class PcboardNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    // Every node's door finds its own PCBOARD.SYS through PCBNODE.
    directory_.WriteFile("PCB.CFG",
                         "C:\\NODE%PCBNODE%\\PCBOARD.SYS\r\nHarbour Lights BBS\r\nJane\r\nDoe\r\n");
  }

  // The node's PCBOARD.SYS (its caller on COM1, the door's LINTEL_COM1) and its PCBOARD.DAT,
  // which names the one user file of the BBS.
  void PutNodeFiles(const PcboardNode& node) {
    RecordBytes pcboardSys = testsupport::TypicalPcboardSys();
    pcboardSys.Int16(23, node.userRecord)
        .Text(25, 15, node.firstName)
        .Text(84, 25, node.userName)
        .Byte(111, node.number)
        .Text(125, 1, "1");
    directory_.WriteFile(node.Folder() + "/PCBOARD.SYS", pcboardSys.bytes());
    directory_.WriteFile(node.Folder() + "/PCBOARD.DAT",
                         testsupport::CrLfLines(testsupport::PcboardDatLines()));
  }

  void Start(PcboardNode& node) {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = node.caller.SlavePath();
    env["LINTEL_CONSOLE"] = "none";
    env["PCBNODE"] = std::to_string(node.number);
    node.door = std::make_unique<DoorProcess>(std::vector<std::string>{kDoorPath, "PCB.CFG", "/FD"},
                                              env, directory_.Path());
    node.door->UseFaketime(kFastClock);
    ASSERT_TRUE(node.door->Start({&node.caller})) << node.door->StartError();
  }

  // Pumps every terminal until `condition` holds.
  static bool PumpUntil(const std::vector<TestTerminal*>& terminals,
                        const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      for (TestTerminal* terminal : terminals) terminal->Pump(5);
    }
    return true;
  }

  TempDirectory directory_{"talvern-pcboard-nodes"};
};

// Nodes 3 and 4 call at once and quit at once, so their write-backs overlap: each record
// holds its caller's values as the door writes them (the city and phones without their
// leading blanks), and every other byte of the user file is as it was.
TEST_F(PcboardNodesTest, TwoNodesWritingTheirRecordsAtOnceChangeOnlyTheirOwnFields) {
  // The callers' cities and phones carry leading blanks, which the door's record drops:
  // a record not written back, or written back stale, shows.
  RecordBytes john = testsupport::UserFileRecord(13, "JOHN DOE");
  john.Text(kCity, 24, "  BOSTON, MA").Text(kDataPhone, 13, " 617-555-0101");
  RecordBytes zed = testsupport::UserFileRecord(14, "ZED ZULU");
  zed.Text(kCity, 24, "   SALEM, OR").Text(kHomePhone, 13, " 503-555-0177");
  const std::string before = testsupport::UserFileRecord(11, "SYSOP").bytes() +
                             testsupport::UserFileRecord(12, "ANN ARBOR").bytes() + john.bytes() +
                             zed.bytes() + testsupport::UserFileRecord(15, "ALICE ABLE").bytes();
  directory_.WriteFile("PCB/MAIN/USERS", before);

  std::vector<std::unique_ptr<PcboardNode>> nodes;
  nodes.push_back(std::make_unique<PcboardNode>(3, 3, "JOHN", "JOHN DOE"));
  nodes.push_back(std::make_unique<PcboardNode>(4, 4, "ZED", "ZED ZULU"));
  std::vector<TestTerminal*> terminals;
  for (auto& node : nodes) {
    PutNodeFiles(*node);
    terminals.push_back(&node->caller);
  }
  std::vector<std::string> pcboardSysBefore;
  for (auto& node : nodes) {
    pcboardSysBefore.push_back(*directory_.ReadFile(node->Folder() + "/PCBOARD.SYS"));
  }

  for (auto& node : nodes) Start(*node);
  for (auto& node : nodes) {
    ASSERT_TRUE(PumpUntil(terminals, [&] { return node->Got(kEnterPrompt); }))
        << node->caller.ScreenText();
  }
  for (auto& node : nodes) node->Type("\r");
  for (auto& node : nodes) {
    ASSERT_TRUE(PumpUntil(terminals, [&] { return node->Got(kPrompt); }))
        << node->caller.ScreenText();
  }
  for (auto& node : nodes) node->Type("Q\r");
  for (auto& node : nodes) {
    ASSERT_TRUE(PumpUntil(terminals, [&] {
      return node->Got(kNotifyText) && node->Got(kEnterPrompt);
    })) << node->caller.ScreenText();
  }
  // The last Enters together: the closing screens, then both write-backs.
  for (auto& node : nodes) node->caller.Send("\r");
  for (auto& node : nodes) {
    EXPECT_EQ(node->door->WaitForExitPumping(kWaitMs, {terminals[0], terminals[1]}), 0)
        << node->door->Output();
  }

  std::string expected = before;
  auto patch = [&](int record, size_t offset, const std::string& text) {
    expected.replace(static_cast<size_t>(record - 1) * kUserRecord + offset, text.size(), text);
  };
  patch(3, kCity, Padded("BOSTON, MA", 24));
  patch(3, kDataPhone, Padded("617-555-0101", 13));
  patch(4, kCity, Padded("SALEM, OR", 24));
  patch(4, kHomePhone, Padded("503-555-0177", 13));
  const std::string after = directory_.ReadFile("PCB/MAIN/USERS").value_or("");
  EXPECT_EQ(after, expected) << testsupport::FirstDifference(after, expected);

  // Each node's PCBOARD.SYS: only the time fields may move.
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string pcboardSys =
        directory_.ReadFile(nodes[i]->Folder() + "/PCBOARD.SYS").value_or("<missing>");
    std::string expectedSys = pcboardSysBefore[i];
    if (pcboardSys.size() == expectedSys.size()) {
      for (size_t offset : {kMinutesUsed, kMinutesLeft}) {
        expectedSys.replace(offset, 2, pcboardSys.substr(offset, 2));
      }
    }
    EXPECT_EQ(pcboardSys, expectedSys)
        << nodes[i]->Folder() << ": " << testsupport::FirstDifference(pcboardSys, expectedSys);
  }
}

}  // namespace
