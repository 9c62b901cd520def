// KESTRIDE's failures reach the log (LINTEL_LOG) as well as standard error: a file or syslog
// (caught by a preload).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;

// Runs the built program in a temporary drive tree, makes one thing go wrong in each test, and
// looks for the resulting message in the place the settings select. Run starts the program, waits
// for its end and keeps its output and process id in the fixture, so a test must call it before
// looking at either. Syslog text is caught by a preloaded library that writes to a file in the
// same tree.
const std::string kProgram = LINTEL_BINARY_DIR "/bin/kestride";
// Real milliseconds, ample even when libfaketime is absent and the pauses run at full length.
constexpr int kExitTimeoutMs = 90'000;

class KestrideLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(kProgram)) << kProgram << " is not built";
    tmp_.MakeDirectory("c/tlvrn");
    tmp_.MakeDirectory("c/wc30");
  }

  // One run in the door directory, what syslog gets caught in a file.
  std::optional<int> Run(std::map<std::string, std::string> settings) {
    // AddressSanitizer normally refuses to start when another library is loaded ahead of its
    // runtime, as the preload is here; verify_asan_link_order=0 turns that check off.
    std::map<std::string, std::string> env{{"LINTEL_DRIVE_C", tmp_.PathOf("c").string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"TERM", "dumb"},
                                           {"LD_PRELOAD", LINTEL_SYSLOG_CAPTURE},
                                           {"LINTEL_TEST_SYSLOG", SyslogPath()},
                                           {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    // Applied last, so a test's setting wins over a default of the same name.
    for (auto& [name, value] : settings) env[name] = value;
    DoorProcess process({kProgram}, env, tmp_.PathOf("c/tlvrn"));
    if (!DoorProcess::FaketimeLibrary().empty()) process.UseFaketime("+0 x50");
    EXPECT_TRUE(process.Start()) << process.StartError();
    std::optional<int> code = process.WaitForExit(kExitTimeoutMs);
    output_ = process.Output();
    // Saved because the process object ends with this call, while the log line checked later
    // contains the id.
    pid_ = process.Pid();
    return code;
  }

  std::string SyslogPath() const { return tmp_.PathOf("syslog.captured").string(); }
  // A capture file that does not exist reads as empty text, the same as a run that sent nothing.
  std::string Syslog() const { return tmp_.ReadFile("syslog.captured").value_or(""); }

  TempDirectory tmp_{"kestride-log"};
  std::string output_;
  pid_t pid_ = -1;
};

TEST_F(KestrideLogTest, ARunLogThatCannotBeWrittenIsInTheLogFile) {
  // A directory under the log's name makes opening it for writing fail even for root, which file
  // permissions would not.
  tmp_.MakeDirectory("c/tlvrn/KESTRIDE.LOG");
  EXPECT_EQ(Run({{"LINTEL_LOG", "C:\\MAINT.LOG"}}), 1);
  const std::string message = "cannot write KESTRIDE.LOG: a directory of that name is in its place";
  EXPECT_NE(output_.find("kestride: " + message), std::string::npos) << output_;
  const std::string log = tmp_.ReadFile("c/MAINT.LOG").value_or("(none)");
  // The same message as on the output, but with the process id and severity in front.
  EXPECT_NE(log.find(" kestride[" + std::to_string(pid_) + "] node - error: " + message + "\n"),
            std::string::npos)
      << log;
  // Naming a log file replaces syslog; the message must not go to both.
  EXPECT_EQ(Syslog(), "");
}

TEST_F(KestrideLogTest, WithoutASettingAnEventListNotRunGoesToSyslog) {
  EXPECT_EQ(Run({{"KESTRIDE_BBS_DIR", "C:\\GONE"}}), 0) << output_;
  // The interpreter's own message as it came (a notice), KESTRIDE's at the end (an error).
  const std::string syslog = Syslog();
  // The leading digit is the syslog severity: 5 is a notice, 3 below is an error.
  EXPECT_NE(syslog.find("5 kestride: node -: Invalid directory (CD\\GONE)\n"), std::string::npos)
      << syslog;
  EXPECT_TRUE(
      syslog.ends_with("3 kestride: node -: the BBS directory C:\\GONE could not be "
                       "entered; the event list was not run\n"))
      << syslog;
}

TEST_F(KestrideLogTest, AnEventProgramThatIsNotThereIsInTheLog) {
  // PATH holds no VORDIX.
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", "VORDIX JOHN DOE      /TALVERN\r\n");
  // A missing program does not fail the run, hence 0. The log name has no drive or directory, so
  // the file appears in the start directory, c/tlvrn, whereas C:\MAINT.LOG above lands in c.
  EXPECT_EQ(Run({{"LINTEL_LOG", "maint.log"}}), 0) << output_;
  const std::string log = tmp_.ReadFile("c/tlvrn/maint.log").value_or("(none)");
  // The command is quoted with its run of blanks intact but without the CR LF that ended it in the
  // list.
  EXPECT_NE(log.find(" notice: Bad command or file name (VORDIX JOHN DOE      /TALVERN)\n"),
            std::string::npos)
      << log;
}

}  // namespace
