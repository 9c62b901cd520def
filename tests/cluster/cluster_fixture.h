#pragma once

// The GlusterFS volume the cluster scenarios share: made once for the whole run (a one-brick
// volume, its server and two FUSE clients each in a network namespace of their own), and the
// helpers the scenarios read and write it with. Needs root, /dev/fuse, `ip netns` and
// glusterd; every scenario is skipped with the reason where one is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/in_child.h"
#include "tests/support/temp_directory.h"

namespace clustertest {

// The script that makes and takes down the volume.
extern const std::string kVolumeScript;

// The whole file as this machine reads it, "(none)" when it cannot be opened.
std::string ReadAll(const std::filesystem::path& path);
// The whole of `path` as the server has it, read through the client the path is on.
std::string ReadFromServer(const std::filesystem::path& path);
// Writes `bytes` as the whole file, creating it.
void WriteWhole(const std::filesystem::path& path, const std::string& bytes);
// Runs `body` in a child process; gives back its failures (empty when none).
using testsupport::InChild;
// Runs each of `bodies` in a child process of its own, all let go at the same moment; gives
// back their failures one after the other (empty when none).
std::string InChildren(const std::vector<std::function<std::string()>>& bodies);
// The error an append through the project's append gives on the real clock, 0 on success; what
// it logged goes to `logged` when given.
int16_t Append(const std::string& path, const std::string& record, std::string* logged = nullptr);

class ClusterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // `name` as client 1 or 2 sees it, and as the brick (the server's disk) holds it.
  static std::filesystem::path OnClient(int client, const std::string& name);
  static std::filesystem::path OnServer(const std::string& name);

  static std::string* skipReason_;
  static std::string* setUpFailure_;
  static testsupport::TempDirectory* directory_;
};

}  // namespace clustertest
