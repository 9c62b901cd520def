/*
 * Checks how a run-time error is worded, shown, logged and turned into the end of the program. The
 * reporter leaves by throwing ProgramExit, which Report() turns into an exit code that a test can
 * compare. The log is opened by its bare name, so the fixture makes a temporary directory the
 * current one for each test. Screen, keyboard, clock and line belong to the test session.
 */
#include "display/report_run_time_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "display/error_trap.h"
#include "platform/run_time_error.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace display {
namespace {

TEST(ErrorLogLine, NumberForms) {
  EXPECT_EQ(ErrorLogLine(53, 20, "01-03-1994", "10:11:12"),
            "Lintel: ERROR #  53  in Line 20  ON 01-03-1994 AT 10:11:12");
  EXPECT_EQ(ErrorLogLine(8, 0, "01-03-1994", "10:11:12"),
            "Lintel: ERROR #  8  in Line 0  ON 01-03-1994 AT 10:11:12");
  EXPECT_EQ(ErrorLogLine(-1, -30, "12-31-1999", "23:59:59"),
            "Lintel: ERROR # -1  in Line-30  ON 12-31-1999 AT 23:59:59");
}

TEST(ErrorText, KnownAndUnknownCodes) {
  EXPECT_EQ(ErrorText(53), "File not found");
  EXPECT_EQ(ErrorText(76), "Path not found");
  EXPECT_EQ(ErrorText(8), "Undefined error");
  EXPECT_EQ(ErrorText(0), "Undefined error");
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    old_ = buffer;
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  }
  // Goes back before dir_ is destroyed, so the process is not left in a directory that is about to
  // go.
  void TearDown() override { ASSERT_EQ(chdir(old_.c_str()), 0); }

  // Gives the exit code the reporter ends with. A plain return counts as a failure, and the -1
  // then matches no expected code.
  int Report(int16_t code, int16_t location) {
    try {
      ReportRunTimeError(t_.session, code, location);
    } catch (const platform::ProgramExit& exit) {
      return exit.exitCode;
    }
    ADD_FAILURE() << "the reporter returned";
    return -1;
  }

  testsupport::TempDirectory dir_;
  std::string old_;
  testsupport::TestSession t_;
};

TEST_F(ReportTest, ShowsLogsAndEndsWithoutTouchingTheLine) {
  const int64_t start = t_.io.clock.MonotonicMs();
  EXPECT_EQ(Report(53, 20), 0);
  EXPECT_EQ(*dir_.ReadFile("LINTEL.ERR"),
            "Lintel: ERROR #  53  in Line 20  ON 01-03-1994 AT 10:11:13\r\n");
  EXPECT_EQ(t_.io.line.Sent(), "");
  EXPECT_GE(t_.io.clock.MonotonicMs() - start, 1900);  // the two-second pause
  // Index 19 is column 20. The message takes 14 columns and two blanks follow, so "Aborting"
  // starts in column 36 and the cell checked at column 40 lies in its second colour.
  EXPECT_EQ(t_.io.console.RowText(20).substr(19, 31), "File not found  Aborting.......");
  EXPECT_EQ(t_.io.console.CellAt(20, 20).attribute, 0x8C);  // blinking bright red
  EXPECT_EQ(t_.io.console.CellAt(20, 40).attribute, 0x0F);
  EXPECT_EQ(t_.io.console.CellAt(9, 20).character, '#');
  EXPECT_EQ(t_.io.console.CellAt(9, 20).attribute, 0xCF);

  // A second failure adds a second line after the first; a key ends the pause at once.
  t_.io.keyboard.Press("x");
  const int64_t second = t_.io.clock.MonotonicMs();
  Report(8, 0);
  EXPECT_EQ(t_.io.clock.MonotonicMs(), second);
  std::string log = *dir_.ReadFile("LINTEL.ERR");
  // Skips the first line and its CR LF, so this reads the start of the second entry and shows that
  // the file was appended to.
  EXPECT_EQ(log.substr(log.find("\r\n") + 2, 36), "Lintel: ERROR #  8  in Line 0  ON 01");
  EXPECT_EQ(t_.io.console.RowText(20).substr(19, 15), "Undefined error");
}

TEST_F(ReportTest, ALogThatCannotBeWrittenStillEndsTheProgram) {
  // A directory of the same name cannot be opened for writing, which makes the log fail without
  // touching permissions.
  dir_.MakeDirectory("LINTEL.ERR");
  EXPECT_EQ(Report(61, 5), 0);
}

TEST_F(ReportTest, TheTrapReportsAnErrorOfItsBody) {
  int after = 0;
  try {
    // The trap passes the code and location of the thrown error to the reporter, so what comes out
    // is ProgramExit and not RunTimeError. The log then shows 76 and 77.
    WithErrorTrap(t_.session, [&] {
      throw platform::RunTimeError{platform::kPathNotFound, 77};
      ++after;
    });
  } catch (const platform::ProgramExit&) {
  }
  EXPECT_EQ(after, 0);
  EXPECT_NE(dir_.ReadFile("LINTEL.ERR")->find("ERROR #  76  in Line 77 "), std::string::npos);
}

TEST_F(ReportTest, TheErrorAndALostLogLineReachTheSysopsLog) {
  testsupport::RecordingLog log;
  t_.io.services.log = &log;
  EXPECT_EQ(Report(53, 20), 0);
  // When LINTEL.ERR can be written, the error is the single entry; an entry about the file appears
  // only when writing it fails.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, platform::LogLevel::kError);
  EXPECT_EQ(log.lines[0].text, "Lintel: ERROR #  53  in Line 20 (File not found)");

  // LINTEL.ERR cannot be written: the error is in the sysop's log all the same, and so is why
  // LINTEL.ERR does not have it.
  log.lines.clear();
  // The first report left a file here, and it has to go before a directory can take its name.
  std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
  dir_.MakeDirectory("LINTEL.ERR");
  EXPECT_EQ(Report(61, 30), 0);
  ASSERT_GE(log.lines.size(), 2u) << log.All();
  EXPECT_EQ(log.lines[0].text, "Lintel: ERROR #  61  in Line 30 (Disk Full)");
  EXPECT_NE(log.lines[1].text.find("LINTEL.ERR"), std::string::npos) << log.All();
}

}  // namespace
}  // namespace display
