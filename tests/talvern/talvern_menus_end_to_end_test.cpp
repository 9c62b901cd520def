// The door TALVERN end to end, its menus beyond the presentations: the ANSI menu after the
// sysop's bulletin, the bulletin itself, missing screen and batch files, refused answers and
// names that hold shell characters. Each test is one whole call (talvern_call_fixture.h).
#include <gtest/gtest.h>

#include "tests/talvern/talvern_call_fixture.h"

namespace {

using namespace talverntest;

TEST_F(TalvernCallTest, OneFromThePlainMenuGoesOnInTheAnsiMenu) {
  TestTerminal sysop(Encoding::Utf8);
  caller_.SetAnswersCursorQuery(false);
  SetDoorSysLine(20, "NG");
  // A bulletin that stays up a while, as the sysop's programs do.
  directory_.WriteFile("TAL001.BAT",
                       "@ECHO OFF\r\nECHO " + std::string(kBulletinText) + "\r\nsleep 20\r\n");
  StartDoor(&sysop);
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns(kBulletinText));
  ASSERT_TRUE(CallerGetsFile("talvern.bbs"));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kBulletinText), std::string::npos);
  EXPECT_EQ(CallerSince().find(kPlainMenuText), std::string::npos);

  // P is no answer in the ANSI menu.
  Answer("P");
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kPlainMenuText), std::string::npos);
  EXPECT_EQ(CallerSince().find(kAnsiMenuText), std::string::npos);

  Answer("Q");
  ASSERT_TRUE(CallerGetsFile("NOTIFY.DAT"));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("GDBYE.DAT"));
  ASSERT_TRUE(CallerGets(Blanks(18) + std::string(kReload)));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.Received().find("See you tonight!\r\n"), std::string::npos)
      << "the plain closing screen";
  ExpectOneLogHeader("John Doe", 14);
  ExpectDoorSysWrittenBack("John Doe");
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT"));
}

// The sample bulletin of key 1 stays on the sysop's screen until the sysop presses a key;
// the caller waits at the menu meanwhile. The goodbye screen then covers the notice whole.
TEST_F(TalvernCallTest, TheSampleBulletinWaitsForTheSysopAndTheClosingScreensFit) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  SignUp();
  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns("Press any key to continue"));
  EXPECT_TRUE(ScreenHolds(sysop, kBulletinText));
  EXPECT_TRUE(ScreenHolds(sysop, "VORDIX JOHN DOE"));
  SysopTypes("x");
  ExpectAnsiMenu();

  Answer("Q");
  ASSERT_TRUE(CallerGets(kNotifyText));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("GDBYE.DAT"));
  const std::string& received = caller_.Received();
  ScreenAt goodbye(received,
                   received.rfind(ReadSample("GDBYE.DAT")) + ReadSample("GDBYE.DAT").size());
  int bottomBorders = 0;
  for (int row = 1; row <= 25; ++row) {
    if (goodbye.Row(row).find('\xc8') != std::string::npos) ++bottomBorders;
    EXPECT_EQ(goodbye.Row(row).find("See you tonight!"), std::string::npos) << row;
    EXPECT_EQ(goodbye.Row(row).find("Continue"), std::string::npos) << row;
  }
  EXPECT_EQ(bottomBorders, 1);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
}

// The caller drops the line while the door is busy without waiting for an answer: the call
// ends quietly through the carrier-loss path, and the drop file is written once.
enum class HangUpMoment { Banner, FirstClosingScreen, ClosingWait };

struct HangUpCase {
  const char* name;
  HangUpMoment moment;
  const char* clock;
};

void PrintTo(const HangUpCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernHangUpTest : public TalvernCallTest,
                          public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(TalvernHangUpTest, WritesTheDropFileOnceAndEndsWithZero) {
  const HangUpCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, {"TALVERN.CFG", "/FD"}, c.clock);
  if (c.moment == HangUpMoment::Banner) {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
  } else {
    AnsiBannerAndMenu();
    Answer("Q");
    ASSERT_TRUE(CallerGets(kNotifyText));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    if (c.moment == HangUpMoment::ClosingWait) {
      Type(Keys::kEnter);
      ASSERT_TRUE(CallerGets(kGoodbyeText));
    }
  }
  caller_.HangUp();
  ASSERT_TRUE(SysopSees("Carrier lost ..."));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using")) << sysop.ScreenText();

  ExpectDoorSysWrittenBack("John Doe");
  if (c.moment == HangUpMoment::Banner) {
    EXPECT_FALSE(directory_.Exists("TALVERN.LOG"));
  } else {
    ExpectOneLogHeader("John Doe", 14);
  }
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TalvernHangUpTest,
    ::testing::Values(HangUpCase{"DuringTheBanner", HangUpMoment::Banner, kFastClock},
                      HangUpCase{"AtTheFirstClosingScreen", HangUpMoment::FirstClosingScreen,
                                 kFastClock},
                      // Slower, so the hang-up surely falls into the 10-second wait.
                      HangUpCase{"DuringTheClosingWait", HangUpMoment::ClosingWait, "+0 x2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop's screen files may be missing: each one shows "File not found!" and the call
// goes on without the Enter prompt that would have followed it.
TEST_F(TalvernCallTest, MissingScreenFilesAreReportedAndTheCallGoesOn) {
  for (const char* name : {"talvern.bbs", "HELP.DAT", "NOTIFY.DAT", "GDBYE.DAT"}) {
    fs::remove(directory_.PathOf(name));
  }
  StartDoor();
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_NE(CallerSince().find("Version 1.1"), std::string::npos);

  // No list yet: only V's own Enter prompt, then the menu.
  Answer("V");
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);

  // Help without its file comes straight back to the menu.
  Answer("H");
  ASSERT_TRUE(CallerGets(kNotFound, 2));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);

  Answer("Q");
  ASSERT_TRUE(CallerGets(kNotFound, 2));
  ASSERT_TRUE(CallerShows(kReload));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDoorSysWrittenBack("John Doe");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

TEST_F(TalvernCallTest, MissingSysopBatchFileIsReportedOnTheSysopsScreenOnly) {
  TestTerminal sysop(Encoding::Utf8);
  fs::remove(directory_.PathOf("TAL001.BAT"));
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  Answer("1");
  EXPECT_TRUE(SysopSees("Bad command or file name"));
  ExpectAnsiMenu();
  EXPECT_EQ(CallerSince().find("Bad command"), std::string::npos);
  EXPECT_EQ(CallerSince().find("not found"), std::string::npos);
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.Received().find("Bad command"), std::string::npos);
  ExpectDoorSysWrittenBack("John Doe");
}

// The call log or the event list cannot be written: the error reporter logs it in LINTEL.ERR
// and ends the program, without a word to the caller and without writing the drop file.
struct UnwritableCase {
  const char* name;
  const char* file;
  int location;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernUnwritableTest : public TalvernCallTest,
                              public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(TalvernUnwritableTest, ReportsTheErrorAndEnds) {
  const UnwritableCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  directory_.MakeDirectory(c.file);
  StartDoor(&sysop);
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  if (std::string_view(c.file) == "TALVERN.BAT") {
    ExpectAnsiMenu();
    Answer("A");
  }
  ASSERT_TRUE(SysopSees("Aborting"));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  auto errors = directory_.ReadFile("LINTEL.ERR");
  ASSERT_TRUE(errors.has_value());
  const std::regex line("Lintel: ERROR # [ -][0-9]+  in Line " + std::to_string(c.location) +
                        "  ON [0-9]{2}-[0-9]{2}-[0-9]{4} AT [0-9]{2}:[0-9]{2}:[0-9]{2} FILE " +
                        directory_.Path() + "/" + c.file + "\r\n");
  EXPECT_TRUE(std::regex_match(*errors, line)) << Visible(*errors);
  EXPECT_EQ(CallerSince().find("Aborting"), std::string::npos);
  EXPECT_EQ(CallerSince().find(kAdded), std::string::npos);
  EXPECT_EQ(CallerSince().find(kPrompt), std::string::npos);
  ExpectDoorSysUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Files, TalvernUnwritableTest,
    ::testing::Values(UnwritableCase{"CallLog", "TALVERN.LOG", platform::location::kCallLog},
                      UnwritableCase{"EventList", "TALVERN.BAT", platform::location::kEventList}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers no menu takes: the prompt comes again where it was, the menu is not redrawn.
TEST_F(TalvernCallTest, RefusedAnswersOnlyRepeatThePrompt) {
  StartDoor();
  AnsiBannerAndMenu();
  for (const char* answer : {"AV", "A ", " q", "aa", "P", "x", "-1"}) {
    Answer(answer);
    ASSERT_TRUE(CallerGets(kPrompt)) << '"' << answer << '"';
    EXPECT_EQ(CallerSince().find("\x1b[2J"), std::string::npos) << '"' << answer << '"';
    EXPECT_EQ(CallerSince().find(kAnsiMenuText), std::string::npos) << '"' << answer << '"';
  }
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT"));
  // Enter alone redraws; a lower-case answer is taken.
  Answer("");
  ExpectAnsiMenu();
  Answer("a");
  ASSERT_TRUE(CallerGets(kAdded));
  ExpectAnsiMenu();
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectEventList({kJohnDoeLine});
}

// A caller's name is text wherever it goes: into the log, the event list and the drop file,
// and as words of the list's line when the sysop's batch file runs that list.
TEST_F(TalvernCallTest, ShellCharactersInTheNameStayText) {
  TestTerminal sysop(Encoding::Utf8);
  const std::string name = "$(touch PWNED)`id`; rm -rf x && echo";
  SetDoorSysLine(10, name);
  directory_.WriteFile("x/keep", "kept\r\n");
  // The list's program is one that shows its arguments; the sysop's batch file runs the list.
  fs::create_symlink("/bin/echo", directory_.PathOf("vordix"));
  directory_.WriteFile("TAL001.BAT", "@ECHO OFF\r\nCALL TALVERN.BAT\r\nsleep 20\r\n");
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  SignUp();
  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns("$(TOUCH PWNED)`ID`; RM -RF X && ECHO /TALVERN"));
  ExpectAnsiMenu();
  EXPECT_EQ(CallerSince().find("ECHO /TALVERN"), std::string::npos);
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  ExpectEventList({"VORDIX $(TOUCH PWNED)`ID`; RM -RF X && ECHO" + Blanks(13) + "/TALVERN"});
  ExpectOneLogHeader(name, 14);
  ExpectDoorSysWrittenBack("$(TOUCH PWNED)`ID`; RM -RF X && ECHO");
  EXPECT_TRUE(directory_.Exists("x/keep"));
  for (const auto& entry : fs::recursive_directory_iterator(directory_.Path())) {
    std::string file = entry.path().filename().string();
    std::transform(file.begin(), file.end(), file.begin(), ::toupper);
    EXPECT_EQ(file.find("PWNED"), std::string::npos) << entry.path();
  }
}

}  // namespace
