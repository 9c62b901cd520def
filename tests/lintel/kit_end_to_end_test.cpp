// The session core end to end: the minimal kit door started as a BBS starts a door, with its
// caller's line and the sysop's console on pseudo-terminals, its files in a directory of its
// own that is watched for every change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: the probe alone waits three seconds, and the machine may be slow.
constexpr int kWaitMs = 30000;
// Five minutes of the faster clock are about fifteen seconds.
constexpr int kTimeOutWaitMs = 75000;

const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";
const std::string kBbsName = "NightOwl";
const std::string kCallerName = "Jane Caller";
const int kMinutesAtStart = 45;

// A DOOR.SYS as a BBS writes it for a remote caller on COM1 (52 lines); line 20 is the
// caller's graphics.
std::vector<std::string> DoorSysLines(std::string graphics = "GR") {
  // clang-format off
  std::vector<std::string> lines = {
      "COM1:", "14400", "8", "1", "19200", "Y", "N", "Y", "N", kCallerName,
      "RIVERTON, WY", "307-555-0101", "307-555-0102", "HIDDEN", "50", "12", "03-01-26", "2700",
      std::to_string(kMinutesAtStart), "", "24", "N", "1,2", "1", "12/31/29", "23", "Z", "4",
      "9", "100", "1024", "05/06/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SAM SYSOP", "JANE",
      "02:30", "Y", "Y", "N", "7", "0", "02/27/26", "09:05", "18:30", "10", "2", "512", "2048",
      "Regular caller", "3", "4"};
  // clang-format on
  lines[19] = std::move(graphics);
  return lines;
}

// Pumps `terminal` until `condition` holds or `timeoutMs` has passed.
bool WaitUntil(TestTerminal& terminal, const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || terminal.HungUp()) return false;
    terminal.Pump(static_cast<int>(std::min<long long>(left, 200)));
  }
  return true;
}

bool RowHolds(const TestTerminal& terminal, int row, std::string_view text) {
  return terminal.RowText(row).find(text) != std::string::npos;
}

bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (RowHolds(terminal, row, text)) return true;
  }
  return false;
}

// The row holding `text`, 0 when none does.
int RowOf(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (RowHolds(terminal, row, text)) return row;
  }
  return 0;
}

// Every change made in one directory while the object lives, as inotify reports it.
class DirectoryWatch {
 public:
  struct Change {
    uint32_t mask;
    std::string name;
  };

  explicit DirectoryWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(),
                                     IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
      ADD_FAILURE() << "inotify: " << std::strerror(errno);
    }
  }
  ~DirectoryWatch() {
    if (fd_ >= 0) close(fd_);
  }
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // All changes so far, oldest first.
  const std::vector<Change>& Changes() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        changes_.push_back({event->mask, event->len > 0 ? std::string(event->name) : ""});
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return changes_;
  }

  // The names that were written, created, removed or renamed into place; a temporary file
  // that was renamed onto its final name counts as that name only.
  std::set<std::string> ChangedNames() {
    std::set<std::string> names;
    std::set<std::string> renamedAway;
    for (const Change& change : Changes()) {
      if (change.mask & IN_MOVED_FROM) {
        renamedAway.insert(change.name);
      } else {
        names.insert(change.name);
      }
    }
    for (const std::string& name : renamedAway) names.erase(name);
    return names;
  }

  int Count(uint32_t mask, std::string_view name) {
    int count = 0;
    for (const Change& change : Changes()) {
      if ((change.mask & mask) && change.name == name) ++count;
    }
    return count;
  }

 private:
  int fd_;
  std::vector<Change> changes_;
};

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class KitDoorTest : public ::testing::Test {
 protected:
  // The drop file's path in lower case and on drive C:, both as a sysop may write it.
  void WriteConfiguration(std::string_view name = "CFG.TXT") {
    directory_.WriteFile(name, "c:\\door.sys\r\n " + kBbsName + " \r\nSam\r\nSysop\r\n");
  }
  void WriteDoorSys(const std::vector<std::string>& lines = DoorSysLines()) {
    doorSys_ = testsupport::CrLfLines(lines);
    directory_.WriteFile("DOOR.SYS", doorSys_);
    doorSysInode_ = InodeOf(directory_.PathOf("DOOR.SYS"));
  }

  // Starts the door with `words` as its command line, the caller on COM1 and the sysop's
  // console on `console` (none when null); the directory is watched from here on.
  void StartDoor(std::vector<std::string> words, TestTerminal* console = nullptr,
                 std::map<std::string, std::string> extra = {},
                 std::optional<std::string> faketime = std::nullopt) {
    std::vector<std::string> args{kDoorPath};
    args.insert(args.end(), words.begin(), words.end());
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_COM1"] = callerOnStdio_ ? "stdio" : caller_.SlavePath();
    env["LINTEL_CONSOLE"] = console != nullptr ? console->SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = directory_.Path();
    for (auto& [name, value] : extra) env[name] = value;
    watch_ = std::make_unique<DirectoryWatch>(directory_.Path());
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    if (faketime) door_->UseFaketime(*faketime);
    if (callerOnStdio_) {
      // As a BBS on Linux runs a door: the caller's pseudo-terminal is its standard input and
      // output and its controlling terminal, so a hang-up also sends it SIGHUP.
      door_->SetStandardInput(caller_.SlavePath());
      door_->SetStandardOutput(caller_.SlavePath());
      door_->SetControllingTerminal(caller_.SlavePath());
    }
    bool started =
        console != nullptr ? door_->Start({&caller_, console}) : door_->Start({&caller_});
    ASSERT_TRUE(started) << door_->StartError();
  }

  std::optional<int> WaitForExit(TestTerminal* console = nullptr) {
    if (console != nullptr) return door_->WaitForExitPumping(kWaitMs, {&caller_, console});
    return door_->WaitForExitPumping(kWaitMs, {&caller_});
  }

  // The door's written DOOR.SYS: renamed into place once, never written where it stood, no
  // temporary left beside it, nothing else in the directory touched.
  void ExpectDropFileReplacedOnce(std::set<std::string> alsoChanged = {}) {
    alsoChanged.insert("DOOR.SYS");
    EXPECT_EQ(watch_->ChangedNames(), alsoChanged);
    EXPECT_EQ(watch_->Count(IN_MOVED_TO, "DOOR.SYS"), 1) << "DOOR.SYS replaced once";
    EXPECT_EQ(watch_->Count(IN_MODIFY | IN_CLOSE_WRITE, "DOOR.SYS"), 0)
        << "DOOR.SYS written in place";
    EXPECT_NE(InodeOf(directory_.PathOf("DOOR.SYS")), doorSysInode_);
  }

  // What the door wrote back: the file as the BBS gave it, with the minutes the caller has
  // left, one of `minutesLeft`.
  void ExpectDoorSysWithMinutesLeft(std::set<int> minutesLeft) {
    auto written = directory_.ReadFile("DOOR.SYS");
    ASSERT_TRUE(written.has_value());
    std::vector<std::string> lines = testsupport::SplitCrLf(*written);
    std::vector<std::string> given = testsupport::SplitCrLf(doorSys_);
    ASSERT_EQ(lines.size(), given.size()) << *written;
    EXPECT_TRUE(written->ends_with("\r\n"));
    EXPECT_TRUE(minutesLeft.contains(std::atoi(lines[18].c_str()))) << "line 19: " << lines[18];
    lines[18] = given[18];
    EXPECT_EQ(lines, given);
  }

  // The caller's side of a session up to the question.
  void ExpectProbeAndPrompt(std::string_view probeResult) {
    ASSERT_TRUE(caller_.WaitForText(probeResult, kWaitMs)) << caller_.ScreenText();
    ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
  }

  // The caller answers, hears the answer back and the door says goodbye.
  void AnswerAndExpectClosingTexts(std::string_view typed, std::string_view heard) {
    caller_.Send(typed);
    caller_.Send(Keys::kEnter);
    ASSERT_TRUE(caller_.WaitForText("You said [" + std::string(heard) + "]", kWaitMs))
        << caller_.ScreenText();
    ASSERT_TRUE(caller_.WaitForText("Thank you for using KITDOOR", kWaitMs))
        << caller_.ScreenText();
    ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
        << caller_.ScreenText();
  }

  TempDirectory directory_{"kit-door"};
  TestTerminal caller_;
  bool callerOnStdio_ = false;
  std::string doorSys_;
  ino_t doorSysInode_ = 0;
  std::unique_ptr<DirectoryWatch> watch_;
  std::unique_ptr<DoorProcess> door_;
};

// A whole call through the command lines a BBS uses; in FOSSIL mode a "*" from the caller is
// dropped, in direct mode it is typed text.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> words;
  const char* configFile;
  const char* heard;  // when the caller types "a*b"
};
void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name;
}

class KitDoorCommandLineTest : public KitDoorTest,
                               public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(KitDoorCommandLineTest, RunsACallFromProbeToDropFile) {
  const CommandLineCase& c = GetParam();
  WriteConfiguration(c.configFile);
  WriteDoorSys();
  StartDoor(c.words);
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  AnswerAndExpectClosingTexts("a*b", c.heard);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDropFileReplacedOnce();
  ExpectDoorSysWithMinutesLeft({kMinutesAtStart, kMinutesAtStart - 1});
  EXPECT_EQ(FilesIn(directory_.Path()), (std::set<std::string>{c.configFile, "DOOR.SYS"}));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, KitDoorCommandLineTest,
    ::testing::Values(CommandLineCase{"Fossil", {"CFG.TXT", "/FD"}, "CFG.TXT", "ab"},
                      CommandLineCase{"FossilInLowerCase", {"cfg.txt", "/fd"}, "CFG.TXT", "ab"},
                      CommandLineCase{"DirectWithIrq", {"DOOR.CFG", "/5"}, "DOOR.CFG", "a*b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitDoorTest, ASwitchFirstIsTakenAsTheConfigurationFile) {
  WriteConfiguration("CFG.TXT");
  WriteDoorSys();
  StartDoor({"/FD", "CFG.TXT"});
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  auto log = directory_.ReadFile("LINTEL.ERR");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(log->starts_with("Lintel: ERROR #  53  in Line")) << *log;
  EXPECT_TRUE(log->ends_with("\r\n")) << *log;
  EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 1) << *log;
  EXPECT_EQ(caller_.Received(), "") << "the line was opened";
  EXPECT_EQ(watch_->ChangedNames(), std::set<std::string>{"LINTEL.ERR"});
  EXPECT_EQ(directory_.ReadFile("DOOR.SYS"), doorSys_);
}

TEST_F(KitDoorTest, LocalInLowerCaseNeedsNoFilesAndOpensNoLine) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor({"local"}, &sysop);
  ASSERT_TRUE(sysop.WaitForText("RIP 0 ANSI -1", kWaitMs)) << sysop.ScreenText();
  ASSERT_TRUE(sysop.WaitForText("Your answer: ", kWaitMs)) << sysop.ScreenText();
  EXPECT_TRUE(RowHolds(sysop, 24, "(LOCAL) SysOp")) << sysop.RowText(24);
  EXPECT_TRUE(RowHolds(sysop, 25, "999")) << sysop.RowText(25);
  sysop.Send("at the desk");
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(sysop.WaitForText("You said [at the desk]", kWaitMs)) << sysop.ScreenText();
  ASSERT_TRUE(sysop.WaitForText("Returning you to DOS", kWaitMs)) << sysop.ScreenText();
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using"));
  caller_.Pump(100);
  EXPECT_EQ(caller_.Received(), "");
  EXPECT_EQ(watch_->ChangedNames(), std::set<std::string>{});
  EXPECT_EQ(FilesIn(directory_.Path()), std::set<std::string>{});
}

// What the probe makes of the caller's terminal.
struct ProbeCase {
  const char* name;
  bool answersCursorQuery;
  const char* ripReply;
  const char* graphics;  // DOOR.SYS line 20
  const char* shown;
};
void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << c.name;
}

class KitDoorProbeTest : public KitDoorTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(KitDoorProbeTest, TellsTheTerminalApart) {
  const ProbeCase& c = GetParam();
  caller_.SetAnswersCursorQuery(c.answersCursorQuery);
  caller_.SetRipReply(c.ripReply);
  WriteConfiguration();
  WriteDoorSys(DoorSysLines(c.graphics));
  StartDoor({"CFG.TXT", "/FD"});
  ExpectProbeAndPrompt(c.shown);
  AnswerAndExpectClosingTexts("yes", "yes");
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDropFileReplacedOnce();

  if (c.answersCursorQuery) return;
  // A plain caller is asked for RIP once and for the cursor twice, and hears nothing else
  // that starts with ESC.
  std::string heard = caller_.Received();
  auto takeOut = [&heard](std::string_view query) {
    int count = 0;
    for (size_t at; (at = heard.find(query)) != std::string::npos; ++count) {
      heard.erase(at, query.size());
    }
    return count;
  };
  EXPECT_EQ(takeOut("\x1b[!"), 1);
  EXPECT_EQ(takeOut("\x1b[6n"), 2);
  EXPECT_EQ(heard.find('\x1b'), std::string::npos) << heard;
  // Without centring by the terminal, the closing lines get their blanks: (80 - 28) / 2 and
  // (80 - 35) / 2 with the half going to the even neighbour.
  int thanks = RowOf(caller_, "Thank you for using KITDOOR");
  EXPECT_EQ(caller_.RowText(thanks).find("Thank you"), 26u) << caller_.ScreenText();
  int reload = RowOf(caller_, "Please wait while");
  EXPECT_EQ(caller_.RowText(reload).find("Please"), 22u) << caller_.ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Terminals, KitDoorProbeTest,
                         ::testing::Values(ProbeCase{"Rip", true, "RIPSCRIP015400", "GR",
                                                     "RIP 1 ANSI -1"},
                                           ProbeCase{"Plain", false, "", "NG", "RIP 0 ANSI 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller goes while the door waits at its prompt: the line drops, or the BBS signals.
struct CallerGoneCase {
  const char* name;
  bool onStdio;
  const char* lastTyped;  // typed on a held line, the door is stuck in a send until the end
  bool hangUp;
  std::vector<int> signals;
};
void PrintTo(const CallerGoneCase& c, std::ostream* out) {
  *out << c.name;
}

class KitDoorCallerGoneTest : public KitDoorTest,
                              public ::testing::WithParamInterface<CallerGoneCase> {};

TEST_P(KitDoorCallerGoneTest, EndsQuietlyAndWritesTheDropFileOnce) {
  const CallerGoneCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  callerOnStdio_ = c.onStdio;
  StartDoor({"CFG.TXT", "/FD"}, &sysop);
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send("half an ans");
  ASSERT_TRUE(caller_.WaitForText("Your answer: half an ans", kWaitMs)) << caller_.ScreenText();
  caller_.ClearReceived();
  if (*c.lastTyped != '\0') {
    // As XOFF holds a serial port (a pseudo-terminal gives the door no XON/XOFF).
    ASSERT_TRUE(caller_.StopOutput(true));
    caller_.Send(c.lastTyped);
    EXPECT_FALSE(caller_.WaitForText("half an answer", 1000)) << "the held line took the echo";
  }
  if (c.hangUp) caller_.HangUp();
  for (int signalNumber : c.signals) door_->SendSignal(signalNumber);

  ASSERT_TRUE(sysop.WaitForText("Carrier lost ... Loading " + kBbsName, kWaitMs))
      << sysop.ScreenText();
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using")) << sysop.ScreenText();
  EXPECT_EQ(caller_.Received().find("Thank you"), std::string::npos) << caller_.Received();
  ExpectDropFileReplacedOnce();
  ExpectDoorSysWithMinutesLeft({kMinutesAtStart, kMinutesAtStart - 1});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, KitDoorCallerGoneTest,
    ::testing::Values(CallerGoneCase{"LineDrops", false, "", true, {}},
                      CallerGoneCase{"HangUpSignal", false, "", false, {SIGHUP}},
                      CallerGoneCase{"HangUpThenTerminate", false, "", false, {SIGHUP, SIGTERM}},
                      CallerGoneCase{"StdioLineDrops", true, "", true, {}},
                      CallerGoneCase{"StoppedLineDrops", false, "wer", true, {}},
                      CallerGoneCase{"StoppedLineSignalled", false, "wer", false, {SIGHUP}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KitDoorTest, SysopSeesTheCallerAndChatsInTheMiddleOfAnAnswer) {
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  StartDoor({"CFG.TXT", "/FD"}, &sysop);
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  ASSERT_TRUE(WaitUntil(
      sysop, [&] { return RowHolds(sysop, 24, kCallerName); }, kWaitMs))
      << sysop.ScreenText();
  EXPECT_TRUE(RowHolds(sysop, 24, "(14400E) " + kCallerName)) << sysop.RowText(24);
  EXPECT_TRUE(RowHolds(sysop, 24, "KITDOOR 1.0")) << sysop.RowText(24);

  caller_.Send("half");
  ASSERT_TRUE(caller_.WaitForText("Your answer: half", kWaitMs)) << caller_.ScreenText();
  sysop.Send(Keys::kF10);
  ASSERT_TRUE(caller_.WaitForText("Sysop CHAT active at ", kWaitMs)) << caller_.ScreenText();
  EXPECT_FALSE(ScreenHolds(caller_, "Your answer:")) << caller_.ScreenText();

  caller_.Send("hi sysop");
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(sysop.WaitForText("hi sysop", kWaitMs)) << sysop.ScreenText();
  // The caller's Enter is taken before the sysop types, or the two lines meet on one row.
  ASSERT_TRUE(WaitUntil(
      caller_, [&] { return caller_.CursorRow() > RowOf(caller_, "hi sysop"); }, kWaitMs))
      << caller_.ScreenText();
  sysop.Send("hello caller");
  sysop.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("hello caller", kWaitMs)) << caller_.ScreenText();
  EXPECT_LT(RowOf(caller_, "hi sysop"), RowOf(caller_, "hello caller")) << caller_.ScreenText();
  sysop.Send(Keys::kEscape);
  ASSERT_TRUE(caller_.WaitForText("Sysop CHAT ended at ", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Press (ENTER) to Continue", kWaitMs)) << caller_.ScreenText();

  caller_.Send(Keys::kEnter);
  // The question is back as it was, the half answer with it, and the caller goes on.
  ASSERT_TRUE(WaitUntil(
      caller_,
      [&] { return ScreenHolds(caller_, "Your answer: half") && !ScreenHolds(caller_, "CHAT"); },
      kWaitMs))
      << caller_.ScreenText();
  EXPECT_TRUE(ScreenHolds(caller_, "RIP 0 ANSI -1")) << caller_.ScreenText();
  AnswerAndExpectClosingTexts(" done", "half done");
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  ExpectDropFileReplacedOnce();
}

TEST_F(KitDoorTest, SysopShellRunsAndTheCallerIsWelcomedBack) {
  TestTerminal sysop(Encoding::Utf8);
  WriteConfiguration();
  WriteDoorSys();
  const std::string marker = directory_.PathOf("SHELL.RAN").string();
  directory_.WriteFile("shell.sh", "#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n");
  ASSERT_EQ(chmod(directory_.PathOf("shell.sh").c_str(), 0755), 0);
  StartDoor({"CFG.TXT", "/FD"}, &sysop, {{"SHELL", directory_.PathOf("shell.sh").string()}});
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send("be");
  ASSERT_TRUE(caller_.WaitForText("Your answer: be", kWaitMs)) << caller_.ScreenText();

  sysop.Send(Keys::kF5);
  ASSERT_TRUE(caller_.WaitForText("Sysop has exited to DOS ...", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("I'm back. Thanks for waiting!", kWaitMs))
      << caller_.ScreenText();
  EXPECT_EQ(directory_.ReadFile("SHELL.RAN"), "ran\n");
  ASSERT_TRUE(caller_.WaitForText("Press (ENTER) to Continue", kWaitMs)) << caller_.ScreenText();
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(WaitUntil(
      caller_,
      [&] { return ScreenHolds(caller_, "Your answer: be") && !ScreenHolds(caller_, "I'm back"); },
      kWaitMs))
      << caller_.ScreenText();
  AnswerAndExpectClosingTexts("right back", "beright back");
  EXPECT_EQ(WaitForExit(&sysop), 0) << door_->Output();
  ExpectDropFileReplacedOnce({"SHELL.RAN"});
}

TEST_F(KitDoorTest, KeyboardTimeOutEndsTheCallWithTheClosingTexts) {
  if (DoorProcess::FaketimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  WriteConfiguration();
  WriteDoorSys();
  // Twenty seconds a second: the five idle minutes pass in about fifteen.
  StartDoor({"CFG.TXT", "/FD"}, nullptr, {}, "+0 x20");
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  ASSERT_TRUE(caller_.WaitForText("Keyboard timeout after 5.0 minutes . . .", kTimeOutWaitMs))
      << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Thank you for using KITDOOR", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
      << caller_.ScreenText();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_LT(RowOf(caller_, "Keyboard timeout"), RowOf(caller_, "Thank you"));
  ExpectDropFileReplacedOnce();
  // Five minutes idle, the probe before them and the three seconds after, on the faster clock;
  // the minutes left are those of the last status refresh, at most 30 seconds before the end.
  ExpectDoorSysWithMinutesLeft({kMinutesAtStart - 4, kMinutesAtStart - 5, kMinutesAtStart - 6});
}

// What a bad line sends at the prompt, and what the door makes of it.
struct LineNoiseCase {
  const char* name;
  std::string sent;
  std::string answer;  // the answer the door hears back after Enter
};
void PrintTo(const LineNoiseCase& c, std::ostream* out) {
  *out << c.name;
}

// Bytes from a noisy line, Enter (13) left out so the prompt stays; XON at the end, as the
// noise may hold XOFF.
std::string BinaryNoise() {
  std::mt19937 random(20260302);
  std::string noise;
  for (int i = 0; i < 1500; ++i) {
    char byte = static_cast<char>(random() & 0xFF);
    if (byte != '\r') noise += byte;
  }
  return noise + "\x11";
}

// What the door takes of `sent` in FOSSIL mode: codes 32 to 126 but "*"; a backspace (8 or
// DEL) takes the last one back.
std::string Typed(std::string_view sent) {
  std::string text;
  for (char c : sent) {
    auto code = static_cast<unsigned char>(c);
    if (code == 8 || code == 127) {
      if (!text.empty()) text.pop_back();
    } else if (code >= 32 && code < 127 && code != '*') {
      text += c;
    }
  }
  return text;
}

std::vector<LineNoiseCase> LineNoiseCases() {
  std::string nuls(600, '\0');
  return {
      {"BinaryNoise", BinaryNoise(), Typed(BinaryNoise())},
      {"NulBytes", nuls + "o" + nuls + "k" + nuls, "ok"},
      {"TenThousandWithoutEnter", std::string(10000, 'x'), std::string(10000, 'x')},
  };
}

class KitDoorLineNoiseTest : public KitDoorTest,
                             public ::testing::WithParamInterface<LineNoiseCase> {};

TEST_P(KitDoorLineNoiseTest, NeitherCrashesNorWritesAnythingElse) {
  const LineNoiseCase& c = GetParam();
  WriteConfiguration();
  WriteDoorSys();
  StartDoor({"CFG.TXT", "/FD"});
  ExpectProbeAndPrompt("RIP 0 ANSI -1");
  caller_.Send(c.sent);
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForBytes("You said [" + c.answer + "]", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
      << caller_.ScreenText();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDropFileReplacedOnce();
  EXPECT_EQ(FilesIn(directory_.Path()), (std::set<std::string>{"CFG.TXT", "DOOR.SYS"}));
}

INSTANTIATE_TEST_SUITE_P(BadLines, KitDoorLineNoiseTest, ::testing::ValuesIn(LineNoiseCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
