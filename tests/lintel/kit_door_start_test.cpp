// The kit door end to end from its start: the command lines a BBS uses, a local session and
// the probe of the caller's terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lintel/kit_door_fixture.h"

namespace kitdoor {
namespace {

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
  // The status rows come after the prompt in the paint, and a read may end between them.
  EXPECT_TRUE(WaitUntil(
      sysop, [&] { return RowHolds(sysop, 24, "(LOCAL) SysOp") && RowHolds(sysop, 25, "999"); },
      kWaitMs))
      << sysop.RowText(24) << "\n"
      << sysop.RowText(25);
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

}  // namespace
}  // namespace kitdoor
