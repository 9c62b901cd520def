/*
 * Checks how a setting chooses the log's destination, how a message is formatted and where
 * ProgramLog sends it: to syslog, to a file or nowhere. The ProgramLog tests use a manual clock, a
 * temporary directory mapped as drive C and a syslog that records its lines, so that whole lines
 * can be compared. The node shows as "-" until SetNode is called, and a file that cannot be
 * written makes the messages go to syslog.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/log/log_line.h"
#include "platform/log/log_setting.h"
#include "platform/log/program_log.h"
#include "platform/waiter.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_directory.h"

namespace {

using platform::LogLevel;
using platform::LogSetting;

TEST(LogSettingTest, ValuesChooseTheDestination) {
  // The path is filled in only for the File kind.
  struct Case {
    const char* value;
    LogSetting::Kind kind;
    const char* path;
  } cases[] = {
      {"", LogSetting::Kind::Syslog, ""},
      {"  ", LogSetting::Kind::Syslog, ""},
      {"syslog", LogSetting::Kind::Syslog, ""},
      {"SysLog", LogSetting::Kind::Syslog, ""},
      {"off", LogSetting::Kind::Off, ""},
      {"OFF", LogSetting::Kind::Off, ""},
      {"none", LogSetting::Kind::Off, ""},
      {"no", LogSetting::Kind::Off, ""},
      {"0", LogSetting::Kind::Off, ""},
      {"false", LogSetting::Kind::Off, ""},
      {"/var/log/bbs/node.log", LogSetting::Kind::File, "/var/log/bbs/node.log"},
      {" C:\\LOGS\\NODE1.LOG ", LogSetting::Kind::File, "C:\\LOGS\\NODE1.LOG"},
      {"lintel.log", LogSetting::Kind::File, "lintel.log"},
  };
  for (const Case& c : cases) {
    // Blanks around the value are dropped, nothing at all means syslog, and the key words match in
    // either case. Any other text is taken as a file name and keeps its spelling.
    const LogSetting setting = platform::ParseLogSetting(c.value);
    EXPECT_EQ(setting.kind, c.kind) << '"' << c.value << '"';
    EXPECT_EQ(setting.path, c.path) << '"' << c.value << '"';
  }
}

TEST(LogLineTest, OneLineWithDateTimeProgramPidAndNode) {
  // Single digits on purpose: month, day and time must be filled up to two digits.
  const platform::WallTime time{2026, 12, 6, 2, 7, 9};
  EXPECT_EQ(platform::LogFileLine(time, "talvern", 4711, 3, LogLevel::kError,
                                  "Fossil driver not initialized!"),
            "2026-12-06 02:07:09 talvern[4711] node 3 error: Fossil driver not initialized!\n");
  // CR, LF and ESC each become a question mark, so a message can neither break its line in two nor
  // send sequences to a terminal. Node 0 prints as "-".
  EXPECT_EQ(platform::LogFileLine(time, "kestride", 12, 0, LogLevel::kNotice, "a\r\nb\x1b"),
            "2026-12-06 02:07:09 kestride[12] node - notice: a??b?\n");
  EXPECT_EQ(platform::SyslogText(7, "x\ty"), "node 7: x?y");
  // A name of any length keeps the line bounded.
  EXPECT_EQ(platform::LoggedText(std::string(40'000, 'N')).size(), platform::kLongestLoggedMessage);
}

// A program's log over a directory of its own, with a recording syslog.
class ProgramLogTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, so the directory exists when its path
  // goes into the environment, and the clock before the waiter that uses it.
  ProgramLogTest() : environment({{"LINTEL_DRIVE_C", directory.Path()}}) {}

  platform::ProgramLog MakeLog(std::string_view value) {
    return platform::ProgramLog(platform::ParseLogSetting(value), "talvern", {clock, waiter, paths},
                                syslog);
  }

  testsupport::TempDirectory directory{"lintel-log"};
  platform::MapEnvironment environment;
  platform::DosPaths paths{environment};
  // The time comes from this clock, which lets the tests expect an exact timestamp.
  platform::ManualClock clock{{2026, 12, 26, 2, 30, 0}};
  platform::ManualWaiter waiter{clock};
  testsupport::RecordingSyslog syslog;
};

TEST_F(ProgramLogTest, SyslogGetsEachMessageWithItsNode) {
  platform::ProgramLog log = MakeLog("");
  // No node is set yet, so this line has to carry "-" and only the later one the number.
  log.Write(LogLevel::kError, "before the drop file");
  log.SetNode(4);
  log.Write(LogLevel::kNotice, "after it");
  ASSERT_EQ(syslog.lines.size(), 2u);
  EXPECT_EQ(syslog.lines[0].level, LogLevel::kError);
  EXPECT_EQ(syslog.lines[0].text, "node -: before the drop file");
  EXPECT_EQ(syslog.lines[1].level, LogLevel::kNotice);
  EXPECT_EQ(syslog.lines[1].text, "node 4: after it");
}

TEST_F(ProgramLogTest, OffWritesNothing) {
  platform::ProgramLog log = MakeLog("off");
  log.Write(LogLevel::kError, "lost on purpose");
  EXPECT_TRUE(syslog.lines.empty());
}

TEST_F(ProgramLogTest, FileGetsOneLinePerMessageAndStaysWhereItWasNamed) {
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::filesystem::path start = std::filesystem::current_path();
  directory.MakeDirectory("elsewhere");
  std::filesystem::current_path(directory.Path());
  // Made while the current directory is the temporary one. The relative name has to be resolved
  // now and not at the first write, or the file would turn up in "elsewhere".
  platform::ProgramLog relative = MakeLog("node.log");
  // A later CD (KESTRIDE's into the BBS directory) does not move a relative log.
  std::filesystem::current_path(directory.PathOf("elsewhere"));
  relative.SetNode(2);
  relative.Write(LogLevel::kError, "one");
  relative.Write(LogLevel::kNotice, "two");
  std::filesystem::current_path(start);

  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(directory.ReadFile("node.log").value_or(""),
            "2026-12-26 02:30:00 talvern[" + pid + "] node 2 error: one\n" +
                "2026-12-26 02:30:00 talvern[" + pid + "] node 2 notice: two\n");
  EXPECT_FALSE(directory.Exists("elsewhere/node.log"));
  EXPECT_TRUE(syslog.lines.empty());
}

TEST_F(ProgramLogTest, DosNameGoesThroughTheDriveMapAndATornTailKeepsItsOwnLine) {
  // A writer killed half way through its line left "torn".
  directory.WriteFile("logs/NODE1.LOG", "whole\ntorn");
  platform::ProgramLog log = MakeLog("C:\\LOGS\\NODE1.LOG");
  log.Write(LogLevel::kError, "mapped");
  const std::string text = directory.ReadFile("logs/NODE1.LOG").value_or("");
  EXPECT_TRUE(text.starts_with("whole\ntorn\n2026-12-26 ")) << text;
  EXPECT_TRUE(text.ends_with(" error: mapped\n")) << text;
}

TEST_F(ProgramLogTest, AFileThatCannotBeWrittenSendsToSyslogAndSaysWhyOnce) {
  // Each setting fails for a different reason, and the error number in the syslog line tells them
  // apart.
  struct Case {
    const char* what;
    std::string setting;
    const char* expectedProblem;
  } cases[] = {
      {"a directory in its place", directory.Path(), "(error 75)"},
      {"no such directory", directory.Path() + "/missing/node.log", "(error 76)"},
      {"an unmapped drive", "Q:\\NODE.LOG", "(error 76)"},
  };
  for (const Case& c : cases) {
    // The recorder is shared by the cases, so lines of the one before would spoil the count.
    syslog.lines.clear();
    platform::ProgramLog log = MakeLog(c.setting);
    log.Write(LogLevel::kError, "first");
    log.Write(LogLevel::kNotice, "second");
    // Two messages give three lines: the reason comes first, then both messages. The second write
    // does not repeat the reason.
    ASSERT_EQ(syslog.lines.size(), 3u) << c.what;
    EXPECT_NE(syslog.lines[0].text.find("cannot be written " + std::string(c.expectedProblem)),
              std::string::npos)
        << c.what << ": " << syslog.lines[0].text;
    EXPECT_EQ(syslog.lines[1].text, "node -: first") << c.what;
    EXPECT_EQ(syslog.lines[2].text, "node -: second") << c.what;
    EXPECT_EQ(syslog.lines[2].level, LogLevel::kNotice) << c.what;
  }
}

}  // namespace
