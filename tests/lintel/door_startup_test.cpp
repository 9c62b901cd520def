#include "lintel/door_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/attributes.h"
#include "platform/line/serial_line.h"
#include "platform/locations.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using kittest::CrLf;
using testsupport::CommOpenCall;
namespace fixtures = testsupport::fixtures;

// Four lines are the least a configuration may have: the drop file's path, the BBS program's name,
// and the sysop's first and last name. The blanks around the last three are deliberate, since
// StartupValuesAndTheConfigurationFile expects them trimmed to "Wildcat!", "Jane" and "Sysop".
const std::vector<std::string> kConfig = {"C:\\DOOR.SYS", "  Wildcat!  ", " Jane ", " Sysop "};

class DoorStartupTest : public kittest::KitTest {
 protected:
  // The BBS's files: DOOR.SYS of a caller on COM2, the configuration as CFG.TXT and DOOR.CFG.
  void BbsFiles(const std::vector<std::string>& doorSys = fixtures::DoorSysLines()) {
    dir().WriteFile("DOOR.SYS", CrLf(doorSys));
    // Both names hold the same lines, so the command line grammar rows can switch between them
    // without changing what start-up reads.
    dir().WriteFile("CFG.TXT", CrLf(kConfig));
    dir().WriteFile("DOOR.CFG", CrLf(kConfig));
  }
  void Start(std::string_view commandLine) { DoorStartup(session(), commandLine); }
  // `body` ends the program through the error reporter with exactly this one log line.
  // ... naming `file` (relative to the directory).
  void ExpectReported(std::string_view commandLine, int16_t code, int16_t location,
                      std::string_view file) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the checks after
    // the call still run.
    ASSERT_TRUE(Ended([&] { Start(commandLine); })) << commandLine;
    // The whole log is compared, so a second line fails as well as a wrong one. A name that begins
    // with "/", such as the switch "/FD" taken for a file, is logged as it stands; other names are
    // expected with the test directory in front.
    EXPECT_EQ(ErrorLog(),
              std::vector<std::string>{LoggedNow(
                  code, location,
                  file.starts_with("/") ? std::string(file) : dir().PathOf(file).string())});
  }
  // The fixture itself opens the line once, so 1 means start-up opened no port and 2 means it
  // opened one.
  size_t Opens() { return line().Opens().size(); }
  // Both halves are needed for a hang-up to end the session: the line must report the loss, and
  // the session must have a handler to run.
  bool Armed() {
    return line().CarrierNotificationEnabled() && static_cast<bool>(session().carrierLossHandler);
  }
  // A local session has no carrier to watch, but what the hang-up signals raise ends it as
  // the sysop's F8 does, never as a lost carrier.
  void ExpectHangupEndsLikeF8(std::string_view shownAtTheEnd) {
    // The handler is called directly below, so the helper has to stop here when none is set.
    ASSERT_TRUE(Armed());
    ASSERT_TRUE(Ended([&] { session().carrierLossHandler(); }));
    EXPECT_EQ(Screen().find("Carrier lost"), std::string::npos) << Screen();
    EXPECT_NE(Screen().find(shownAtTheEnd), std::string::npos) << Screen();
  }
};

// The first word names the configuration file and is upper-cased; what follows picks FOSSIL mode
// or an IRQ. Each row also checks the port open that results, because the parsed values only
// matter once they reach the line.
TEST_F(DoorStartupTest, CommandLineGrammar) {
  struct Case {
    const char* commandLine;
    const char* irqVariable;  // IRQ in the environment, when set
    std::string configFileName;
    int16_t useFossil;
    int16_t irqNumber;
  };
  // The three "/12" rows fix the precedence. With %IRQ% on the line and IRQ=7 the result is 7, not
  // 12; with the variable unset it is 0, so the token still overrides the number; without the
  // token the variable is ignored and 12 stands. "/FD /5" shows that FOSSIL mode leaves the IRQ at
  // 0.
  const Case cases[] = {
      {"CFG.TXT /FD", nullptr, "CFG.TXT", 1, 0},
      {"cfg.txt /fd", nullptr, "CFG.TXT", 1, 0},
      {"DOOR.CFG /5", nullptr, "DOOR.CFG", 0, 5},
      {"DOOR.CFG /12 %IRQ%", "7", "DOOR.CFG", 0, 7},
      {"DOOR.CFG /12 %IRQ%", nullptr, "DOOR.CFG", 0, 0},
      {"DOOR.CFG /12", "7", "DOOR.CFG", 0, 12},
      {"DOOR.CFG *7", nullptr, "DOOR.CFG", 0, 0},  // "DO": the port's default line
      {"DOOR.CFG %IRQ%", "7", "DOOR.CFG", 0, 0},   // no "/" or "*": no IRQ at all
      {"DOOR.CFG /FD /5", nullptr, "DOOR.CFG", 1, 0},
      {"DOOR.CFG", nullptr, "DOOR.CFG", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Fresh();
    BbsFiles();
    // A null pointer leaves IRQ unset, which the row expecting 0 from an unresolved %IRQ% depends
    // on.
    if (c.irqVariable != nullptr) io().environment.Set("IRQ", c.irqVariable);
    Start(c.commandLine);
    const getsys::SessionRecord& r = record();
    EXPECT_EQ(r.configFileName, c.configFileName);
    EXPECT_EQ(r.useFossil, c.useFossil);
    EXPECT_EQ(r.irqNumber, c.irqNumber);
    EXPECT_EQ(r.localMode, 0);
    // This has to be an ASSERT, since the next check takes back() of the list.
    ASSERT_EQ(Opens(), 2u) << "the fixture's open, then start-up's";
    // FOSSIL mode passes the status word (0 before the driver answers), direct mode the IRQ.
    EXPECT_EQ(line().Opens().back(), (CommOpenCall{2, c.useFossil == 1 ? int16_t{0} : c.irqNumber,
                                                   0, 0, 0, 3, c.useFossil}));
    // The open was passed 0 as status, so finding the signature here shows that the driver's
    // answer is stored back in the record.
    if (c.useFossil == 1) {
      EXPECT_EQ(r.fossilStatus, platform::kFossilSignature);
    }
    EXPECT_TRUE(Armed());
    EXPECT_TRUE(ErrorLog().empty());
  }
}

// CFG.TXT exists here, so the file-not-found error can only come from trying to open "/FD" itself.
// The open count stays at 1 because the configuration is read before any port is opened.
TEST_F(DoorStartupTest, ASwitchFirstIsTakenAsTheConfigurationFile) {
  BbsFiles();
  ExpectReported("/FD CFG.TXT", platform::kFileNotFound, platform::location::kConfigOpen, "/FD");
  EXPECT_EQ(record().configFileName, "/FD");
  EXPECT_EQ(Opens(), 1u);
}

TEST_F(DoorStartupTest, StartupValuesAndTheConfigurationFile) {
  BbsFiles();
  // Values other than the expected ones are put in first; otherwise a start-up that never set
  // these two fields could pass unnoticed.
  record().sysopTimeAdjust = 17;
  record().cursorRow = 9;
  Start("CFG.TXT /FD");
  const getsys::SessionRecord& r = record();
  EXPECT_EQ(r.sysopTimeAdjust, 0);
  EXPECT_EQ(r.crLf, "\r\n");
  EXPECT_EQ(r.escChar, "\x1b");
  // The fixture's clock stands at 10:11:12, which gives minute 611 of the day here and second
  // 36672 on the next line.
  EXPECT_EQ(r.doorStartMinute, 10 * 60 + 11);
  EXPECT_EQ(r.lastKeySecond, 10 * 3600 + 11 * 60 + 12);
  EXPECT_EQ(r.dropFilePath, "C:\\DOOR.SYS");
  EXPECT_EQ(r.bbsProgramName, "Wildcat!");
  EXPECT_EQ(r.sysopFirstName, "Jane");
  EXPECT_EQ(r.sysopLastName, "Sysop");
  EXPECT_EQ(r.sysopFullName, "Jane Sysop");
  EXPECT_EQ(r.dropFileKind, getsys::kDoorSys);
  EXPECT_EQ(r.commPort, 2);
  EXPECT_EQ(r.firstName, "John");
  EXPECT_EQ(r.minutesLeft, 60);
  // The first status line is drawn; the record's cursor is the local one after it.
  EXPECT_NE(Row(24).find("John Doe"), std::string::npos) << Row(24);
  EXPECT_EQ(r.cursorRow, console().CursorRow());
  EXPECT_EQ(r.cursorCol, console().CursorColumn());
  // The status line is drawn on row 24, yet the cursor ends on row 1, so drawing it must not leave
  // the cursor down there.
  EXPECT_EQ(r.cursorRow, 1);
}

TEST_F(DoorStartupTest, TheFirstLineIsTrimmedUpperCasedAndItsTokensExpanded) {
  struct Case {
    std::string line;
    std::map<std::string, std::string> variables;
    std::string file;  // where the drop file is put
    std::string dropFilePath;
  };
  // The first row is trimmed and upper-cased to C:\NODE%PCBNODE%\DOOR.SYS, and only then becomes
  // C:\NODE3\DOOR.SYS. That order lets a lower-case token match, and it also explains why a value
  // such as "\bbs" keeps its case and the file must lie in a lower-case directory.
  const Case cases[] = {
      {"  c:\\node%pcbnode%\\door.sys ",
       {{"PCBNODE", "3"}},
       "NODE3/DOOR.SYS",
       "C:\\NODE3\\DOOR.SYS"},
      // Only the first of two is replaced.
      {"C:\\NODE%PCBNODE%\\%PCBNODE%DOOR.SYS",
       {{"PCBNODE", "3"}},
       "NODE3/%PCBNODE%DOOR.SYS",
       "C:\\NODE3\\%PCBNODE%DOOR.SYS"},
      // Values go in as they are, not upper-cased.
      {"%pcbdrive%%pcbdir%\\door.sys",
       {{"PCBDRIVE", "c:"}, {"PCBDIR", "\\bbs"}},
       "bbs/DOOR.SYS",
       "c:\\bbs\\DOOR.SYS"},
      {"C:\\%WCNODEID%%PCBNODE%DOOR.SYS", {}, "DOOR.SYS", "C:\\DOOR.SYS"},  // unset: empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The last row needs PCBNODE unset although earlier rows set it, so the environment must start
    // afresh each time.
    Fresh();
    for (const auto& [name, value] : c.variables) io().environment.Set(name, value);
    dir().WriteFile(c.file, CrLf(fixtures::DoorSysLines()));
    dir().WriteFile("CFG.TXT", CrLf({c.line, "Wildcat!", "Jane", "Sysop"}));
    Start("CFG.TXT");
    EXPECT_EQ(record().dropFilePath, c.dropFilePath);
    EXPECT_EQ(record().dropFileKind, getsys::kDoorSys);
    EXPECT_TRUE(ErrorLog().empty());
  }
}

// Calls the expansion directly, without files, to pin the order of its steps. Each token gets one
// replacement, so "%WCNODEID%%WCNODEID%" with the value 2 gives "2%WCNODEID%".
TEST_F(DoorStartupTest, EnvironmentTokensInTheirOrderEachAtItsFirstOccurrence) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> variables;
    std::string expanded;
  };
  // In the "cba" row the values land where their tokens stand, whatever order the steps run in. In
  // the last row the closing "%" is absent, so the text is not a token and stays.
  const Case cases[] = {
      {"C:\\PCB\\NODE%PCBNODE%\\PCBOARD.SYS", {{"PCBNODE", "3"}}, "C:\\PCB\\NODE3\\PCBOARD.SYS"},
      {"%WCNODEID%%WCNODEID%", {{"WCNODEID", "2"}}, "2%WCNODEID%"},
      {"%PCBNODE%%PCBDIR%%PCBDRIVE%",
       {{"PCBDRIVE", "a"}, {"PCBDIR", "b"}, {"PCBNODE", "c"}},
       "cba"},
      // PCBDRIVE is replaced first, so a token in its value is replaced by the next step.
      {"%PCBDRIVE%", {{"PCBDRIVE", "%PCBDIR%"}, {"PCBDIR", "x"}}, "x"},
      {"%PCBDIR%", {{"PCBDIR", "%PCBDRIVE%"}, {"PCBDRIVE", "x"}}, "%PCBDRIVE%"},
      {"%PCBNODE", {{"PCBNODE", "3"}}, "%PCBNODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    for (const auto& [name, value] : c.variables) io().environment.Set(name, value);
    EXPECT_EQ(ExpandEnvironmentTokens(c.text, session()), c.expanded);
  }
}

TEST_F(DoorStartupTest, LocalOnTheCommandLineNeedsNoFiles) {
  // LOCAL counts in either case and anywhere in the line, even inside a directory name as in the
  // third entry, where the named DOOR.CFG does not exist and "/FD" opens no port.
  for (const char* commandLine : {"local", "LOCAL", "C:\\LOCALBBS\\DOOR.CFG /FD"}) {
    SCOPED_TRACE(commandLine);
    Fresh();
    Start(commandLine);
    const getsys::SessionRecord& r = record();
    EXPECT_EQ(r.userName, "SysOp");
    EXPECT_EQ(r.firstName, "SysOp");
    EXPECT_EQ(r.minutesAtStart, 999);
    EXPECT_EQ(r.minutesLeft, 999);
    EXPECT_EQ(r.timesOn, 1);
    EXPECT_EQ(r.bbsProgramName, "Local");
    EXPECT_EQ(r.commPort, 1);
    EXPECT_EQ(r.nodeNumber, 1);
    EXPECT_EQ(r.isSysop, 1);
    EXPECT_EQ(r.localMode, 1);
    // The display and ANSI flags hold -1 for true, whereas localMode and isSysop above hold 1, so
    // code that compares a flag with 1 must know which sort it has.
    EXPECT_EQ(r.displayOn, -1);
    EXPECT_EQ(r.ansiDetected, -1);
    EXPECT_EQ(r.ansiGraphics, -1);
    EXPECT_EQ(r.logonTimeText, "10:11");
    EXPECT_EQ(r.logonMinute, 611);
    EXPECT_EQ(r.lastDateOn, "010394");
    EXPECT_EQ(r.connectSpeed, "LOCAL");
    EXPECT_EQ(r.portSpeed, "LOCAL");
    EXPECT_EQ(r.dropFileKind, getsys::kNoDropFile);
    EXPECT_NE(Row(24).find("(LOCAL) SysOp"), std::string::npos) << Row(24);
    EXPECT_EQ(Opens(), 1u) << "no port opened";
    EXPECT_TRUE(FileNames().empty());
    ExpectHangupEndsLikeF8("Returning you to DOS");
    // Checked again after the hang-up, because ending such a session must not write a drop file or
    // a log either.
    EXPECT_TRUE(FileNames().empty());
  }
}

// With 0 lines the file still exists and opens, so the failure is reported at the line read and
// not at the open. Three lines is the closest miss, as a fourth would be enough.
TEST_F(DoorStartupTest, AConfigurationFileOfFewerThanFourLinesIsInputPastEnd) {
  for (size_t lines : {0, 1, 3}) {
    SCOPED_TRACE(lines);
    Fresh();
    BbsFiles();
    dir().WriteFile("CFG.TXT",
                    CrLf(std::vector<std::string>(kConfig.begin(), kConfig.begin() + lines)));
    ExpectReported("CFG.TXT /FD", platform::kInputPastEnd, platform::location::kConfigLine,
                   "CFG.TXT");
    EXPECT_EQ(Opens(), 1u);
  }
}

TEST_F(DoorStartupTest, AMissingConfigurationFileIsFileNotFound) {
  ExpectReported("NOSUCH.CFG /FD", platform::kFileNotFound, platform::location::kConfigOpen,
                 "NOSUCH.CFG");
  // The log is the only file there, so the failed open did not create an empty NOSUCH.CFG.
  EXPECT_EQ(FileNames(), std::vector<std::string>{"LINTEL.ERR"});
}

TEST_F(DoorStartupTest, NoConfigurationFileNamed) {
  // A line of blanks has to count as empty, not as a file name made of blanks.
  for (const char* commandLine : {"", "   "}) {
    SCOPED_TRACE(std::string("[") + commandLine + "]");
    Fresh();
    const int64_t before = Ms();
    EXPECT_TRUE(Ended([&] { Start(commandLine); }));
    EXPECT_EQ(Row(20), std::string(19, ' ') + "No Configuration file has been specified!");
    // "ERROR!" in block letters of "#", blinking bright white on red, from row 8, column 20.
    bool blockLetters = false;
    // The search stops at the first "#" it meets, so one cell's colour stands for the whole block.
    for (int column = 20; column <= 80; ++column) {
      platform::ScreenCell cell = console().CellAt(8, column);
      if (cell.character == '#') {
        blockLetters = cell.attribute == static_cast<uint8_t>(display::MakeAttribute(31, 4));
        break;
      }
    }
    EXPECT_TRUE(blockLetters) << Screen();
    EXPECT_EQ(Row(7), "");
    // The message stays up for about 3 seconds. The upper bound also catches a second wait being
    // added.
    EXPECT_GE(Ms() - before, 2900);
    EXPECT_LE(Ms() - before, 3000);
    // Unlike a configuration file that is named but missing, this case leaves no LINTEL.ERR.
    EXPECT_TRUE(FileNames().empty()) << "nothing written";
    EXPECT_EQ(Opens(), 1u);
  }
}

// CALLER.TXT is never written, yet the result is a configuration error and not a missing file, so
// the name is judged before the file is opened. The directory listing at the end shows that
// nothing was logged.
TEST_F(DoorStartupTest, AnUnknownDropFileNameIsAConfigurationError) {
  dir().WriteFile("CFG.TXT", CrLf({"C:\\CALLER.TXT", "Wildcat!", "Jane", "Sysop"}));
  const int64_t before = Ms();
  EXPECT_TRUE(Ended([&] { Start("CFG.TXT"); }));
  EXPECT_NE(Screen().find("Configuration error!"), std::string::npos) << Screen();
  EXPECT_GE(Ms() - before, 2900);
  EXPECT_EQ(FileNames(), std::vector<std::string>{"CFG.TXT"});
  EXPECT_EQ(Opens(), 1u);
}

TEST_F(DoorStartupTest, UserinfoDatIsReadAfterTheDoorSysBesideIt) {
  // The test directory itself plays drive C:, while D: is its subdirectory D.
  dir().WriteFile("D/WC/DOOR.SYS", CrLf(fixtures::DoorSysLines()));
  dir().WriteFile("D/WC/USERINFO.DAT", CrLf(fixtures::UserinfoLines()));
  dir().WriteFile("CFG.TXT", CrLf({"D:\\WC\\USERINFO.DAT", "Wildcat!", "Jane", "Sysop"}));
  Start("CFG.TXT");
  const getsys::SessionRecord& r = record();
  EXPECT_EQ(r.dropFileKind, getsys::kUserinfoDat);
  EXPECT_EQ(r.dropFilePath, "D:\\WC\\USERINFO.DAT");
  // USERINFO.DAT is read second and wins where both files give a value: the minutes are 45, not
  // the 60 of DOOR.SYS. The city survives from the first read.
  EXPECT_EQ(r.userCity, "SPRINGFIELD, IL") << "from DOOR.SYS";
  EXPECT_EQ(r.userName, "JOHN DOE") << "from USERINFO.DAT";
  EXPECT_EQ(r.minutesAtStart, 45) << "from USERINFO.DAT";
  EXPECT_EQ(r.firstName, "JOHN");
}

TEST_F(DoorStartupTest, GtuserPortAndNodeComeFromConfigurationLinesFiveAndSix) {
  struct Case {
    std::vector<std::string> extraLines;
    int16_t commPort;
    int16_t nodeNumber;
  };
  // A port or node that is absent, below 1 or not a number becomes 1: {"0", "-4"} and {"COM", "x"}
  // both end as port 1, node 1, while {"3"} changes the port alone.
  const Case cases[] = {
      {{}, 1, 1}, {{"3"}, 3, 1}, {{"3", "5"}, 3, 5}, {{"0", "-4"}, 1, 1}, {{"COM", "x"}, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraLines.size());
    Fresh();
    dir().WriteFile("GTUSER.BBS", "A JOHN DOE XX 2400,14400 ANSI 01-15-94 60 45 X 10:00\r\n");
    std::vector<std::string> config = {"C:\\GTUSER.BBS", "GT Power", "Jane", "Sysop"};
    config.insert(config.end(), c.extraLines.begin(), c.extraLines.end());
    dir().WriteFile("CFG.TXT", CrLf(config));
    Start("CFG.TXT");
    EXPECT_EQ(record().dropFileKind, getsys::kGtuserBbs);
    EXPECT_EQ(record().commPort, c.commPort);
    EXPECT_EQ(record().nodeNumber, c.nodeNumber);
    // The text is kept as written even when the number falls back, so "COM" stays in commPortText
    // beside commPort 1.
    if (!c.extraLines.empty()) {
      EXPECT_EQ(record().commPortText, c.extraLines[0]);
    }
    ASSERT_EQ(Opens(), 2u);
    EXPECT_EQ(line().Opens().back().port, c.commPort);
  }
}

TEST_F(DoorStartupTest, ADropFileWithConnectSpeedLocalIsALocalSession) {
  struct Case {
    const char* name;
    size_t lineNumber;
    const char* text;
  };
  // Line numbers count from 1. Either line alone is enough to make the session local, although the
  // other still describes a remote call.
  const Case cases[] = {{"connect speed LOCAL", 2, "LOCAL"}, {"port COM0:", 1, "COM0:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    BbsFiles(fixtures::With(fixtures::DoorSysLines(), c.lineNumber, c.text));
    Start("CFG.TXT /FD");
    EXPECT_EQ(record().dropFileKind, getsys::kDoorSys);
    EXPECT_EQ(record().localMode, 1);
    EXPECT_EQ(Opens(), 1u) << "no port opened";
    // The command line does not contain LOCAL here, so the normal closing texts appear instead of
    // the return to DOS, and the drop file is written back.
    ExpectHangupEndsLikeF8("Thank you for using");
    EXPECT_NE(dir().ReadFile("DOOR.SYS"),
              CrLf(fixtures::With(fixtures::DoorSysLines(), c.lineNumber, c.text)))
        << "written back";
  }
}

// The name is cut at its first blank: "Mary Ann Smith" gives "Mary". "JOHNDOE" has no blank and
// gives an empty first name, not the whole word.
TEST_F(DoorStartupTest, FirstNameFromTheUserNameOnlyWhenTheReaderGaveNone) {
  struct Case {
    std::string dropFile;
    std::vector<std::string> lines;
    std::string firstName;
  };
  const Case cases[] = {
      {"DOOR.SYS", fixtures::With(fixtures::DoorSysLines(), 10, "John Doe"), "John"},
      {"DOOR.SYS", fixtures::With(fixtures::DoorSysLines(), 10, "JOHNDOE"), ""},
      {"DOOR.SYS", fixtures::With(fixtures::DoorSysLines(), 10, "Mary Ann Smith"), "Mary"},
      // SFDOORS.DAT has a first name of its own (line 4); the user name is JOHN DOE.
      {"SFDOORS.DAT", fixtures::With(fixtures::SfdoorsLines(), 4, "Johnny"), "Johnny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropFile + " " + c.lines[c.dropFile == "DOOR.SYS" ? 9 : 1]);
    Fresh();
    dir().WriteFile(c.dropFile, CrLf(c.lines));
    dir().WriteFile("CFG.TXT", CrLf({"C:\\" + c.dropFile, "Wildcat!", "Jane", "Sysop"}));
    Start("CFG.TXT");
    EXPECT_EQ(record().firstName, c.firstName);
  }
}

TEST_F(DoorStartupTest, FossilThatDoesNotAnswerEndsTheSessionWithClosingTexts) {
  struct Case {
    const char* name;
    bool openFails;
    int closes;
  };
  // A wrong answer comes from a port that did open and so must be closed once; a failed open
  // leaves nothing to close.
  for (const Case& c :
       {Case{"the driver gives another answer", false, 1}, Case{"no line at all", true, 0}}) {
    SCOPED_TRACE(c.name);
    Fresh();
    BbsFiles();
    record().doorName = "TALVERN ";
    if (c.openFails) {
      line().SetOpenFails(true);
    } else {
      line().SetFossilAnswer(0x1234);
    }
    // Made after BbsFiles(), so that only the writes of start-up are counted and not the test's
    // own.
    kittest::FileWrites writes({dir().Path()});
    line().ClearSent();
    const int64_t before = Ms();
    EXPECT_TRUE(Ended([&] { Start("CFG.TXT /FD"); }));
    EXPECT_NE(record().fossilStatus, platform::kFossilSignature);
    // Centred on row 10, red and blinking; 5 seconds; then the normal end.
    EXPECT_EQ(Row(10), std::string(24, ' ') + "Fossil driver not initialized!");
    // Column 25 is the first letter after the 24 blanks. 0x8C is the blink bit 0x80 plus 0x0C,
    // bright red on black.
    EXPECT_EQ(console().CellAt(10, 25).attribute, 0x8C);
    EXPECT_GE(Ms() - before, 4900);
    EXPECT_NE(Screen().find("Thank you for using TALVERN"), std::string::npos) << Screen();
    EXPECT_EQ(writes.Counts(),
              (std::map<std::string, int>{{dir().PathOf("DOOR.SYS").string(), 1}}));
    EXPECT_EQ(line().CloseCount(), c.closes);
    // Only an open line can carry the message to the caller; in the other case it shows on the
    // local screen alone.
    if (!c.openFails) {
      EXPECT_NE(TakeSent().find("Fossil driver not initialized!"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lintel
