// The log a headless node's messages also go to (LINTEL_LOG), seen on the built door: a file,
// syslog (caught by a preload) or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;

constexpr int kWaitMs = 40000;

class DoorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_TRUE(fs::exists(LINTEL_SYSLOG_CAPTURE)) << LINTEL_SYSLOG_CAPTURE << " is not built";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    missingLine_ = directory_.Path() + "/no-such-tty";
  }

  // Runs "talvern TALVERN.CFG /FD" headless on a line that is not there, with what syslog gets
  // caught in a file, until it ends; returns its exit code.
  std::optional<int> RunOnAMissingLine(std::map<std::string, std::string> settings) {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_CONSOLE"] = "none";
    env["LINTEL_COM1"] = missingLine_;
    env["LD_PRELOAD"] = LINTEL_SYSLOG_CAPTURE;
    env["LINTEL_TEST_SYSLOG"] = SyslogPath();
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    for (auto& [name, value] : settings) env[name] = value;
    DoorProcess door({kDoorPath, "TALVERN.CFG", "/FD"}, env, directory_.Path());
    door.UseFaketime(kFastClock);
    if (!door.Start()) {
      ADD_FAILURE() << door.StartError();
      return std::nullopt;
    }
    std::optional<int> code = door.WaitForExit(kWaitMs);
    output_ = door.Output();
    pid_ = door.Pid();
    return code;
  }

  std::string SyslogPath() const { return directory_.Path() + "/syslog.captured"; }
  std::string Syslog() const { return directory_.ReadFile("syslog.captured").value_or(""); }
  std::string FossilMessage() const {
    return "Fossil driver not initialized! (" + missingLine_ + ": No such file or directory)";
  }

  TempDirectory directory_{"lintel-door-log"};
  std::string missingLine_;
  std::string output_;
  pid_t pid_ = -1;
};

TEST_F(DoorLogTest, AHeadlessFossilDoorOnAMissingLineWritesItsMessageToTheLogFile) {
  EXPECT_EQ(RunOnAMissingLine({{"LINTEL_LOG", directory_.Path() + "/node.log"}}), 0) << output_;
  const std::string log = directory_.ReadFile("node.log").value_or("(none)");
  const std::string expected =
      "talvern[" + std::to_string(pid_) + "] node 1 error: " + FossilMessage() + "\n";
  ASSERT_GT(log.size(), 20u) << log;
  // "YYYY-MM-DD HH:MM:SS " first.
  EXPECT_EQ(log[4], '-');
  EXPECT_EQ(log[13], ':');
  EXPECT_EQ(log.substr(20), expected);
  EXPECT_EQ(Syslog(), "");
}

TEST_F(DoorLogTest, WithoutASettingTheMessageGoesToSyslog) {
  EXPECT_EQ(RunOnAMissingLine({}), 0) << output_;
  // Priority 3 is LOG_ERR.
  EXPECT_EQ(Syslog(), "3 talvern: node 1: " + FossilMessage() + "\n");
}

TEST_F(DoorLogTest, OffLogsNothing) {
  EXPECT_EQ(RunOnAMissingLine({{"LINTEL_LOG", "off"}}), 0) << output_;
  EXPECT_EQ(Syslog(), "");
}

}  // namespace
