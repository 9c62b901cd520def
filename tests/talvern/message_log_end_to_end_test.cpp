// The log a headless node's messages also go to (LINTEL_LOG), seen on the built door: a file,
// syslog (caught by a preload) or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;

// Runs the built door on a serial line that does not exist and checks where the resulting message
// ends up. The tests differ in the LINTEL_LOG setting and the command-line words they hand to one
// helper, which starts the door, waits for its end and keeps its output and process id in the
// fixture. The tests then read the logs back from the fixture's temporary directory, so the helper
// has to run before any of those checks.
constexpr int kWaitMs = 40000;

class DoorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_TRUE(fs::exists(LINTEL_SYSLOG_CAPTURE)) << LINTEL_SYSLOG_CAPTURE << " is not built";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    // The path lies inside the test's own directory, where nothing creates it, so opening it fails
    // with the "No such file or directory" that FossilMessage expects.
    missingLine_ = directory_.Path() + "/no-such-tty";
  }

  // Runs "talvern TALVERN.CFG /FD" (or `words`) headless on a line that is not there, with
  // what syslog gets caught in a file, until it ends; returns its exit code.
  std::optional<int> RunOnAMissingLine(std::map<std::string, std::string> settings,
                                       std::vector<std::string> words = {"TALVERN.CFG", "/FD"}) {
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_CONSOLE"] = "none";
    env["LINTEL_COM1"] = missingLine_;
    env["LD_PRELOAD"] = LINTEL_SYSLOG_CAPTURE;
    env["LINTEL_TEST_SYSLOG"] = SyslogPath();
    // AddressSanitizer's runtime refuses to start when another library is preloaded ahead of it;
    // this turns that check off. Other builds ignore the variable.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    // Applied last, so a test's settings win over the defaults above.
    for (auto& [name, value] : settings) env[name] = value;
    std::vector<std::string> args{kDoorPath};
    args.insert(args.end(), words.begin(), words.end());
    DoorProcess door(args, env, directory_.Path());
    door.UseFaketime(kFastClock);
    if (!door.Start()) {
      // ASSERT_TRUE cannot be used in a function that returns a value. The empty result also
      // differs from 0, so the caller's own check fails too.
      ADD_FAILURE() << door.StartError();
      return std::nullopt;
    }
    std::optional<int> code = door.WaitForExit(kWaitMs);
    output_ = door.Output();
    pid_ = door.Pid();
    return code;
  }

  std::string SyslogPath() const { return directory_.Path() + "/syslog.captured"; }
  // A capture file that was never written reads as empty, the same as no message caught.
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
  // Guards the fixed positions below: the stamp takes 10 + 1 + 8 + 1 = 20 characters, and the 6 of
  // "(none)" stop here.
  ASSERT_GT(log.size(), 20u) << log;
  // "YYYY-MM-DD HH:MM:SS " first.
  EXPECT_EQ(log[4], '-');
  EXPECT_EQ(log[13], ':');
  // Compares all the rest of the file, so a second message would fail the test as well.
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

// A run-time error's LINTEL.ERR line names the file or device after its time, and so does
// its line in the log.
TEST_F(DoorLogTest, ARunTimeErrorNamesItsFileInLintelErrAndInTheLog) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string code;
    std::string file;
    std::string screenMessage;  // the message the log has before the error, if any
  };
  const std::string doorSys = directory_.Path() + "/node1/DOOR.SYS";
  for (const Case& c : std::vector<Case>{
           {"a missing drop file",
            {"TALVERN.CFG", "/FD"},
            " 53  in Line 30",
            doorSys,
            "Error reading System File!! (C:\\NODE1\\DOOR.SYS)"},
           {"a missing line in direct mode", {"TALVERN.CFG"}, " 68  in Line 902", missingLine_, ""},
       }) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so old logs go first and what is read belongs to this run.
    fs::remove(directory_.PathOf("LINTEL.ERR"));
    fs::remove(directory_.PathOf("node.log"));
    if (c.file == doorSys) fs::rename(doorSys, doorSys + ".away");
    EXPECT_EQ(RunOnAMissingLine({{"LINTEL_LOG", "node.log"}}, c.words), 0) << output_;
    // Put back before the checks, because the next case needs the drop file in place.
    if (c.file == doorSys) fs::rename(doorSys + ".away", doorSys);

    const auto errors = testsupport::SplitCrLf(directory_.ReadFile("LINTEL.ERR").value_or(""));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Lintel: ERROR # " + c.code + "  ON ")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" FILE " + c.file)) << errors[0];

    const std::string log = directory_.ReadFile("node.log").value_or("(none)");
    if (!c.screenMessage.empty()) {
      EXPECT_NE(log.find("error: " + c.screenMessage + "\n"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("error: Lintel: ERROR # " + c.code + " ("), std::string::npos) << log;
    EXPECT_NE(log.find(") FILE " + c.file + "\n"), std::string::npos) << log;
  }
}

}  // namespace
