// KESTRIDE run as a BBS's maintenance event runs it: build/bin/kestride in a drive tree of its
// own, standard output captured to a file, a test VORDIX on PATH that records the arguments
// and the directory of every start. libfaketime makes the 10- and 5-second pauses pass fast.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/support/vordix_calls.h"

namespace {

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

const std::string kProgram = LINTEL_BINARY_DIR "/bin/kestride";
// Without libfaketime a run takes its real 15 seconds of pauses; leave plenty beyond that.
constexpr int kExitTimeoutMs = 90'000;
constexpr int kScreenTimeoutMs = 30'000;

constexpr std::string_view kWelcome = "Welcome to the event run";
constexpr std::string_view kThanks = "Thank you, the events are done";

bool HaveFaketime() {
  return !DoorProcess::FaketimeLibrary().empty();
}

// A line of the event list as the door appends it: the name, blanks to the next print zone,
// the switch.
std::string EventLine(std::string_view name) {
  std::string line = "VORDIX " + std::string(name);
  line.append(14 - line.size() % 14, ' ');
  return line + "/TALVERN\r\n";
}

using testsupport::VordixCall;

// The kinds of the records of a run log, in order ("STARTED", "FINISHED"), after checking
// that each is the four CR LF lines it must be.
std::vector<std::string> RecordKinds(const std::string& log) {
  static const std::regex kDateTimeLine(
      R"(DATE (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4} {13}TIME ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = log.find("\r\n", start);
    if (end == log.npos) {
      ADD_FAILURE() << "the log does not end with CR LF";
      return {};
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  if (lines.size() % 4 != 0) {
    ADD_FAILURE() << "the log holds " << lines.size() << " lines, not whole records";
    return {};
  }
  std::vector<std::string> kinds;
  for (size_t i = 0; i < lines.size(); i += 4) {
    const std::string& kind = lines[i + 1];
    const std::string rule = kind == "STARTED" ? std::string(75, '\xDC') : std::string(77, '-');
    EXPECT_TRUE(kind == "STARTED" || kind == "FINISHED") << kind;
    EXPECT_EQ(lines[i], rule) << "record " << i / 4;
    EXPECT_TRUE(std::regex_match(lines[i + 2], kDateTimeLine)) << lines[i + 2];
    EXPECT_EQ(lines[i + 3], rule) << "record " << i / 4;
    kinds.push_back(kind);
  }
  return kinds;
}

int SecondsOfDay(const std::string& dateTimeLine) {
  const std::string time = dateTimeLine.substr(dateTimeLine.size() - 8);
  return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
         std::stoi(time.substr(6, 2));
}

class KestrideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_regular_file(kProgram)) << kProgram << " is not built";
    tmp_.MakeDirectory("c/tlvrn");
    tmp_.MakeDirectory("c/wc30");
    tmp_.WriteFile("c/tlvrn/WELC.DAT", std::string(kWelcome) + "\r\n");
    tmp_.WriteFile("c/tlvrn/THANKS.DAT", std::string(kThanks) + "\r\n");
    // Each word on a line of its own; printf leaves every byte of it alone.
    const std::string calls = tmp_.PathOf("calls").string();
    tmp_.WriteFile("bin/vordix",
                   "#!/bin/sh\n"
                   "for word in \"$@\"; do printf 'ARG %s\\n' \"$word\" >> '" +
                       calls +
                       "'; done\n"
                       "printf 'CWD %s\\nEND\\n' \"$(pwd -P)\" >> '" +
                       calls + "'\n");
    fs::permissions(tmp_.PathOf("bin/vordix"), fs::perms::owner_all);
  }

  std::map<std::string, std::string> Environment() const {
    return {{"LINTEL_DRIVE_C", tmp_.PathOf("c").string()},
            {"PATH", tmp_.PathOf("bin").string() + ":/usr/bin:/bin"},
            {"TERM", "dumb"}};
  }

  struct Outcome {
    std::optional<int> exitCode;
    std::string output;  // standard output and standard error
  };

  // One run started in `startDirectory` (relative to the tree), the pauses sped up.
  Outcome Run(std::string_view startDirectory, std::map<std::string, std::string> extra = {},
              std::string faketime = "+0 x50") {
    std::map<std::string, std::string> env = Environment();
    for (auto& [name, value] : extra) env[name] = value;
    DoorProcess process({kProgram}, env, tmp_.PathOf(startDirectory));
    if (HaveFaketime()) process.UseFaketime(faketime);
    EXPECT_TRUE(process.Start()) << process.StartError();
    Outcome outcome;
    outcome.exitCode = process.WaitForExit(kExitTimeoutMs);
    outcome.output = process.Output();
    return outcome;
  }

  std::vector<VordixCall> VordixCalls() const {
    return testsupport::ParseVordixCalls(tmp_.ReadFile("calls").value_or(""));
  }

  std::string Canonical(std::string_view relative) const {
    return fs::canonical(tmp_.PathOf(relative)).string();
  }

  std::string Log(std::string_view directory) const {
    return tmp_.ReadFile(std::string(directory) + "/KESTRIDE.LOG").value_or("");
  }

  TempDirectory tmp_{"kestride-test"};
};

TEST_F(KestrideTest, RunsEachCallerOfTheListInTheBbsDirectoryAndDeletesTheCopy) {
  const std::string list =
      EventLine("JOHN DOE") + EventLine("MARY ANN SMITH") + EventLine("BARTHOLOMEW Q SMITHEE");
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", list);

  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  const std::string bbs = Canonical("c/wc30");
  EXPECT_EQ(VordixCalls(), (std::vector<VordixCall>{
                               {{"JOHN", "DOE", "/TALVERN"}, bbs},
                               {{"MARY", "ANN", "SMITH", "/TALVERN"}, bbs},
                               {{"BARTHOLOMEW", "Q", "SMITHEE", "/TALVERN"}, bbs},
                           }));
  EXPECT_FALSE(tmp_.Exists("c/wc30/TALVERN.BAT"));
  EXPECT_EQ(tmp_.ReadFile("c/tlvrn/TALVERN.BAT"), list);
  // Both texts, as plain bytes, in the order of the run.
  const size_t welcome = outcome.output.find(std::string(kWelcome) + "\r\n");
  const size_t copied = outcome.output.find("        1 file(s) copied\r\n");
  const size_t thanks = outcome.output.find(std::string(kThanks) + "\r\n");
  ASSERT_NE(welcome, std::string::npos) << outcome.output;
  ASSERT_NE(copied, std::string::npos) << outcome.output;
  ASSERT_NE(thanks, std::string::npos) << outcome.output;
  EXPECT_LT(welcome, copied);
  EXPECT_LT(copied, thanks);
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

TEST_F(KestrideTest, RunTwiceTheRecordsAlternateAndTheDoorsListRunsAgain) {
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));

  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = Run("c/tlvrn");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  }

  EXPECT_EQ(RecordKinds(Log("c/tlvrn")),
            (std::vector<std::string>{"STARTED", "FINISHED", "STARTED", "FINISHED"}));
  EXPECT_EQ(VordixCalls().size(), 2u);
  EXPECT_EQ(tmp_.ReadFile("c/tlvrn/TALVERN.BAT"), EventLine("JOHN DOE"));
}

TEST_F(KestrideTest, StartedElsewhereTheStartRecordStaysThereAndTheEndGoesToTheDoorDirectory) {
  tmp_.WriteFile("c/events/TALVERN.BAT", EventLine("JANE ROE"));
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));

  const Outcome outcome = Run("c/events");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  EXPECT_EQ(RecordKinds(Log("c/events")), std::vector<std::string>{"STARTED"});
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), std::vector<std::string>{"FINISHED"});
  // The list copied is the one where the run started.
  EXPECT_EQ(VordixCalls(),
            (std::vector<VordixCall>{{{"JANE", "ROE", "/TALVERN"}, Canonical("c/wc30")}}));
  EXPECT_EQ(tmp_.ReadFile("c/tlvrn/TALVERN.BAT"), EventLine("JOHN DOE"));
}

TEST_F(KestrideTest, WithoutAnEventListTheInterpreterSaysSoAndTheEndRecordIsWritten) {
  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  for (std::string_view message :
       {"File not found - TALVERN.BAT\r\n", "        0 file(s) copied\r\n",
        "Bad command or file name\r\n"}) {
    EXPECT_NE(outcome.output.find(message), std::string::npos) << message << outcome.output;
  }
  // The DEL after the run reports the missing copy too.
  const size_t badCommand = outcome.output.find("Bad command or file name\r\n");
  EXPECT_NE(outcome.output.find("File not found\r\n", badCommand), std::string::npos)
      << outcome.output;
  EXPECT_TRUE(VordixCalls().empty());
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

TEST_F(KestrideTest, MissingScreensOnlyGiveTheInterpretersMessage) {
  fs::remove(tmp_.PathOf("c/tlvrn/WELC.DAT"));
  fs::remove(tmp_.PathOf("c/tlvrn/THANKS.DAT"));
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));

  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  EXPECT_TRUE(outcome.output.starts_with("File not found\r\n")) << outcome.output;
  EXPECT_TRUE(outcome.output.ends_with("File not found\r\n")) << outcome.output;
  EXPECT_EQ(VordixCalls().size(), 1u);
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

// Lower case on purpose: a shell reading these lines would really run touch.
TEST_F(KestrideTest, CallerNamesReachVordixAsPlainWords) {
  struct Case {
    std::string name;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"EVIL;touch PWNED1", {"EVIL;touch", "PWNED1"}},
      {"A && touch PWNED2", {"A", "&&", "touch", "PWNED2"}},
      {"$(touch PWNED3)", {"$(touch", "PWNED3)"}},
      {"`touch PWNED4`", {"`touch", "PWNED4`"}},
      {"O'NEIL \"Q\" ${PATH}", {"O'NEIL", "\"Q\"", "${PATH}"}},
  };
  std::string list;
  std::vector<VordixCall> expected;
  const std::string bbs = Canonical("c/wc30");
  for (const Case& c : cases) {
    list += EventLine(c.name);
    std::vector<std::string> arguments = c.words;
    arguments.push_back("/TALVERN");
    expected.push_back({arguments, bbs});
  }
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", list);

  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  EXPECT_EQ(VordixCalls(), expected);
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.Path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("PWNED")) << entry.path();
  }
}

// One line no command can hold (a 32,760-character name that an older door listed) is
// refused on its own: every other caller of the list still runs, and the run ends as usual.
TEST_F(KestrideTest, AnOversizedLineOfTheListLeavesEveryOtherCallerToRun) {
  const std::string list =
      EventLine("JOHN DOE") + EventLine(std::string(32760, 'N')) + EventLine("MARY ANN SMITH");
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", list);

  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output.substr(0, 2000);

  const std::string bbs = Canonical("c/wc30");
  EXPECT_EQ(VordixCalls(), (std::vector<VordixCall>{
                               {{"JOHN", "DOE", "/TALVERN"}, bbs},
                               {{"MARY", "ANN", "SMITH", "/TALVERN"}, bbs},
                           }));
  EXPECT_NE(outcome.output.find("Line too long\r\n"), std::string::npos);
  EXPECT_EQ(outcome.output.find("Insufficient memory"), std::string::npos);
  EXPECT_NE(outcome.output.find(std::string(kThanks)), std::string::npos);
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

TEST_F(KestrideTest, ARunLogThatCannotBeOpenedEndsTheRunWithAMessage) {
  struct Case {
    const char* what;
    std::string startDirectory;
    std::string blockedDirectory;  // where a directory stands in the log's place
    size_t callsBeforeTheEnd;
  };
  for (const Case& c : std::vector<Case>{
           {"at the start", "c/tlvrn", "c/tlvrn", 0},
           {"at the end", "c/events", "c/tlvrn", 1},
       }) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_.PathOf("c/events"));
    fs::remove_all(tmp_.PathOf("calls"));
    fs::remove_all(tmp_.PathOf("c/tlvrn/KESTRIDE.LOG"));
    tmp_.WriteFile(c.startDirectory + "/TALVERN.BAT", EventLine("JOHN DOE"));
    tmp_.MakeDirectory(c.blockedDirectory + "/KESTRIDE.LOG");

    const Outcome outcome = Run(c.startDirectory);
    ASSERT_TRUE(outcome.exitCode.has_value());
    EXPECT_NE(*outcome.exitCode, 0);
    EXPECT_NE(outcome.output.find("kestride: cannot write KESTRIDE.LOG: "), std::string::npos)
        << outcome.output;
    EXPECT_EQ(VordixCalls().size(), c.callsBeforeTheEnd);
    // Nothing after the failing record runs.
    EXPECT_EQ(outcome.output.find(kThanks), std::string::npos) << outcome.output;
  }
}

TEST_F(KestrideTest, AMissingBbsDirectoryLeavesTheDoorsListAlone) {
  fs::remove(tmp_.PathOf("c/wc30"));
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));

  const Outcome outcome = Run("c/tlvrn");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  for (std::string_view message : {"Path not found\r\n", "Invalid directory\r\n"}) {
    EXPECT_NE(outcome.output.find(message), std::string::npos) << message << outcome.output;
  }
  EXPECT_NE(outcome.output.find("the event list was not run"), std::string::npos) << outcome.output;
  // Neither run nor deleted in the door directory, and no file under the directory's name.
  EXPECT_TRUE(VordixCalls().empty());
  EXPECT_EQ(tmp_.ReadFile("c/tlvrn/TALVERN.BAT"), EventLine("JOHN DOE"));
  EXPECT_FALSE(tmp_.Exists("c/WC30"));
  EXPECT_FALSE(tmp_.Exists("c/wc30"));
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

TEST_F(KestrideTest, TheDirectoriesComeFromTheSettings) {
  struct Case {
    const char* what;
    std::string bbsSetting;
    std::string doorSetting;
    std::string bbsDirectory;   // relative to the tree
    std::string doorDirectory;  // where the run starts and ends
  };
  const std::string hostBbs = tmp_.PathOf("host/bbs").string();
  for (const Case& c : std::vector<Case>{
           {"another drive", "D:\\EVENTS", "C:\\DOORS\\TALV", "d/events", "c/doors/talv"},
           {"any case", "c:\\Wc30", "\\tlvrn", "c/wc30", "c/tlvrn"},
           {"a host path", hostBbs, "C:\\TLVRN", "host/bbs", "c/tlvrn"},
           {"a door directory of its own", "", "\\DOORS\\TALV", "c/wc30", "c/doors/talv"},
           // Entering C:\WC30 moves the current drive to C:; the way back is to D:.
           {"started on a second drive", "", "", "c/wc30", "d/tlvrn"},
       }) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_.PathOf("calls"));
    tmp_.MakeDirectory(c.bbsDirectory);
    tmp_.WriteFile(c.doorDirectory + "/TALVERN.BAT", EventLine("JOHN DOE"));
    fs::remove_all(tmp_.PathOf(c.doorDirectory + "/KESTRIDE.LOG"));

    const Outcome outcome = Run(c.doorDirectory, {{"LINTEL_DRIVE_D", tmp_.PathOf("d").string()},
                                                  {"KESTRIDE_BBS_DIR", c.bbsSetting},
                                                  {"KESTRIDE_DOOR_DIR", c.doorSetting}});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

    EXPECT_EQ(VordixCalls(),
              (std::vector<VordixCall>{{{"JOHN", "DOE", "/TALVERN"}, Canonical(c.bbsDirectory)}}));
    EXPECT_FALSE(tmp_.Exists(c.bbsDirectory + "/TALVERN.BAT"));
    EXPECT_EQ(RecordKinds(Log(c.doorDirectory)), (std::vector<std::string>{"STARTED", "FINISHED"}));
  }
}

TEST_F(KestrideTest, ADirectorySettingACommandLineWouldSplitIsRefused) {
  struct Case {
    const char* setting;
    std::string value;
  };
  for (const Case& c : std::vector<Case>{
           {"KESTRIDE_BBS_DIR", "C:\\MY BBS"},
           {"KESTRIDE_DOOR_DIR", "\\TL\tVRN"},
       }) {
    SCOPED_TRACE(c.setting);
    tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));
    const Outcome outcome = Run("c/tlvrn", {{c.setting, c.value}});
    ASSERT_TRUE(outcome.exitCode.has_value());
    EXPECT_NE(*outcome.exitCode, 0);
    EXPECT_NE(outcome.output.find(std::string("kestride: ") + c.setting), std::string::npos)
        << outcome.output;
    EXPECT_FALSE(tmp_.Exists("c/tlvrn/KESTRIDE.LOG"));
    EXPECT_TRUE(VordixCalls().empty());
  }
}

// No terminal, no keyboard: the welcome pause still ends, after its ten seconds.
TEST_F(KestrideTest, WithoutAKeyboardThePausesWaitTheirTime) {
  const Outcome outcome = Run("c/tlvrn", {}, "@1994-01-03 02:00:05 x50");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;

  const std::string log = Log("c/tlvrn");
  ASSERT_EQ(RecordKinds(log), (std::vector<std::string>{"STARTED", "FINISHED"}));
  std::vector<std::string> dateTimeLines;
  for (size_t at = log.find("DATE "); at != std::string::npos; at = log.find("DATE ", at + 1)) {
    dateTimeLines.push_back(log.substr(at, log.find("\r\n", at) - at));
  }
  ASSERT_EQ(dateTimeLines.size(), 2u);
  if (HaveFaketime()) {
    EXPECT_TRUE(dateTimeLines[0].starts_with("DATE 01-03-1994 ")) << dateTimeLines[0];
    EXPECT_TRUE(dateTimeLines[1].starts_with("DATE 01-03-1994 ")) << dateTimeLines[1];
  }
  // 180 ticks of 1/18.2 s: 9.89 s at least between the two records.
  EXPECT_GE(SecondsOfDay(dateTimeLines[1]) - SecondsOfDay(dateTimeLines[0]), 9)
      << dateTimeLines[0] << " / " << dateTimeLines[1];
}

// On the sysop's terminal, with the clock standing still: only a key can end a pause, the
// commands' output shows green on black, and both records hold the pinned date and time.
TEST_F(KestrideTest, OnTheSysopsConsoleKeysEndThePausesAndTheRecordsAreExact) {
  if (!HaveFaketime()) GTEST_SKIP() << "libfaketime is needed to pin the clock";
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));
  TestTerminal console(testsupport::Encoding::Utf8);
  std::map<std::string, std::string> env = Environment();
  env["LINTEL_CONSOLE"] = console.SlavePath();
  DoorProcess process({kProgram}, env, tmp_.PathOf("c/tlvrn"));
  process.UseFaketime("1994-01-03 02:00:05");
  ASSERT_TRUE(process.Start({&console})) << process.StartError();

  ASSERT_TRUE(console.WaitForText(kWelcome, kScreenTimeoutMs)) << console.ScreenText();
  console.Send(" ");
  ASSERT_TRUE(console.WaitForText(kThanks, kScreenTimeoutMs)) << console.ScreenText();
  EXPECT_EQ(console.RowText(1).substr(0, kThanks.size()), kThanks) << console.ScreenText();
  EXPECT_EQ(console.CellColours(1, 1), (testsupport::Colours{2, 0, false, false}));
  console.Send(" ");
  ASSERT_EQ(process.WaitForExitPumping(kExitTimeoutMs, {&console}), 0) << process.Output();

  const std::string dateTimeLine = "DATE 01-03-1994" + std::string(13, ' ') + "TIME 02:00:05\r\n";
  const std::string blocks = std::string(75, '\xDC') + "\r\n";
  const std::string hyphens = std::string(77, '-') + "\r\n";
  EXPECT_EQ(Log("c/tlvrn"), blocks + "STARTED\r\n" + dateTimeLine + blocks + hyphens +
                                "FINISHED\r\n" + dateTimeLine + hyphens);
  EXPECT_EQ(VordixCalls().size(), 1u);
  // The texts went to the console, not to standard output.
  EXPECT_EQ(process.Output().find(kThanks), std::string::npos) << process.Output();
}

// A door is writing a line of the list under its lock when the run copies the list: the copy
// waits for the lock and holds only whole lines, so each caller is run once, whole.
TEST_F(KestrideTest, TheCopyWaitsForADoorsLockAndTakesOnlyWholeLines) {
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", EventLine("JOHN DOE"));
  const fs::path list = tmp_.PathOf("c/tlvrn/TALVERN.BAT");
  int door = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(door, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(door, F_OFD_SETLK, &whole), 0) << std::strerror(errno);
  const std::string line = EventLine("JANE ROE");
  ASSERT_EQ(write(door, line.data(), 10), 10);

  TestTerminal console(testsupport::Encoding::Utf8);
  std::map<std::string, std::string> env = Environment();
  env["LINTEL_CONSOLE"] = console.SlavePath();
  DoorProcess process({kProgram}, env, tmp_.PathOf("c/tlvrn"));
  ASSERT_TRUE(process.Start({&console})) << process.StartError();
  ASSERT_TRUE(console.WaitForText(kWelcome, kScreenTimeoutMs)) << console.ScreenText();
  // The key ends the welcome pause: the copy comes next and waits for the lock.
  console.Send(" ");
  for (int i = 0; i < 20; ++i) console.Pump(50);
  EXPECT_FALSE(tmp_.Exists("c/wc30/TALVERN.BAT")) << "copied while a door held the lock";
  EXPECT_TRUE(process.IsRunning());
  ASSERT_EQ(write(door, line.data() + 10, line.size() - 10),
            static_cast<ssize_t>(line.size() - 10));
  close(door);

  ASSERT_TRUE(console.WaitForText(kThanks, kScreenTimeoutMs)) << console.ScreenText();
  console.Send(" ");
  ASSERT_EQ(process.WaitForExitPumping(kExitTimeoutMs, {&console}), 0) << process.Output();
  const std::string bbs = Canonical("c/wc30");
  EXPECT_EQ(VordixCalls(), (std::vector<VordixCall>{{{"JOHN", "DOE", "/TALVERN"}, bbs},
                                                    {{"JANE", "ROE", "/TALVERN"}, bbs}}));
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
}

// What the console shows must never stop the run: a name holding a control sequence with 30
// parameters (more than libvterm 0.1.4 takes) and a welcome text that starts with a repeat of
// a character never printed. Every caller is run and the end record is written.
struct ConsoleTextCase {
  const char* name;
  std::string welcome;
  std::string list;
  size_t vordixCalls;
};

void PrintTo(const ConsoleTextCase& c, std::ostream* out) {
  *out << c.name;
}

class KestrideConsoleTextTest : public KestrideTest,
                                public ::testing::WithParamInterface<ConsoleTextCase> {};

TEST_P(KestrideConsoleTextTest, EveryCallerIsRunAndTheRunEnds) {
  const ConsoleTextCase& c = GetParam();
  tmp_.WriteFile("c/tlvrn/TALVERN.BAT", c.list);
  tmp_.WriteFile("c/tlvrn/WELC.DAT", c.welcome);
  TestTerminal console(testsupport::Encoding::Utf8);
  std::map<std::string, std::string> env = Environment();
  env["LINTEL_CONSOLE"] = console.SlavePath();
  DoorProcess process({kProgram}, env, tmp_.PathOf("c/tlvrn"));
  if (HaveFaketime()) process.UseFaketime("+0 x50");
  ASSERT_TRUE(process.Start({&console})) << process.StartError();
  ASSERT_TRUE(console.WaitForText(kThanks, kExitTimeoutMs)) << console.ScreenText();
  console.Send(" ");
  ASSERT_EQ(process.WaitForExitPumping(kExitTimeoutMs, {&console}), 0) << process.Output();

  const std::vector<VordixCall> calls = VordixCalls();
  ASSERT_EQ(calls.size(), c.vordixCalls);
  for (const VordixCall& call : calls) EXPECT_EQ(call.arguments.back(), "/TALVERN") << call;
  EXPECT_EQ(RecordKinds(Log("c/tlvrn")), (std::vector<std::string>{"STARTED", "FINISHED"}));
  EXPECT_FALSE(tmp_.Exists("c/wc30/TALVERN.BAT"));
}

const std::string kThirtyParameters = "\x1b[" + std::string(30, ';') + "M";

INSTANTIATE_TEST_SUITE_P(
    Screens, KestrideConsoleTextTest,
    ::testing::Values(ConsoleTextCase{"ThirtyParametersInAName", std::string(kWelcome) + "\r\n",
                                      EventLine("JOHN DOE") +
                                          EventLine("EVIL" + kThirtyParameters) +
                                          EventLine("MARY ANN SMITH"),
                                      3},
                      ConsoleTextCase{"RepeatBeforeAnythingWasPrinted",
                                      "\x1b[5b" + std::string(kWelcome) + "\r\n",
                                      EventLine("JOHN DOE"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
