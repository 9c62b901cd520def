/*
 * Builds on disk the tree a door runs in, then the process for one call. MakeDoorDirectory comes
 * first: fs::copy is not told to overwrite, so it would fail on a node1/DOOR.SYS that WriteDoorSys
 * had already written. DoorOnNode picks the node's file through PCBNODE.
 */
#include "tests/cluster/door_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/cluster/cluster_fixture.h"
#include "tests/support/crlf_lines.h"
#include "tests/talvern/door_texts.h"

namespace clustertest {

namespace fs = std::filesystem;

namespace {

// The caller's name is the tenth line of DOOR.SYS.
constexpr size_t kCallerNameLine = 9;
constexpr size_t kPrintZoneWidth = 14;

}  // namespace

void MakeDoorDirectory(const fs::path& directory, const std::string& doorSysName) {
  fs::copy(talverntest::kSamples, directory, fs::copy_options::recursive);
  std::string config = ReadAll(directory / "TALVERN.CFG");
  // The DOOR.SYS name is the first line. Its CR LF stays, so the settings after it keep their line
  // numbers.
  config.replace(0, config.find("\r\n"), doorSysName);
  WriteWhole(directory / "TALVERN.CFG", config);
}

void WriteDoorSys(const fs::path& directory, int node, const std::string& caller) {
  std::vector<std::string> lines =
      testsupport::SplitCrLf(ReadAll(talverntest::kSamples / "node1/DOOR.SYS"));
  // On a sample that is too short this leaves WriteDoorSys only; the calling test runs on.
  ASSERT_GT(lines.size(), kCallerNameLine);
  lines[kCallerNameLine] = caller;
  const fs::path nodeDirectory = directory / ("node" + std::to_string(node));
  fs::create_directories(nodeDirectory);
  WriteWhole(nodeDirectory / "DOOR.SYS", testsupport::CrLfLines(lines));
}

std::string EventLine(const std::string& caller) {
  std::string line = "VORDIX " + caller;
  // "VORDIX GFS A01 C0001" has 20 characters, so 8 blanks bring it to 28. A length that is already
  // a multiple of 14 gets 14 more, so a blank always precedes the switch.
  line.append(kPrintZoneWidth - line.size() % kPrintZoneWidth, ' ');
  return line + "/TALVERN";
}

std::unique_ptr<testsupport::DoorProcess> DoorOnNode(const fs::path& drive,
                                                     const fs::path& directory, int node,
                                                     testsupport::TestTerminal& caller) {
  auto env = testsupport::DoorProcess::BasicEnvironment();
  env["LINTEL_DRIVE_C"] = drive;
  env["LINTEL_COM1"] = caller.SlavePath();
  env["LINTEL_CONSOLE"] = "none";
  env["PCBNODE"] = std::to_string(node);
  return std::make_unique<testsupport::DoorProcess>(
      std::vector<std::string>{talverntest::kDoorPath, "TALVERN.CFG", "/FD"}, env, directory);
}

}  // namespace clustertest
