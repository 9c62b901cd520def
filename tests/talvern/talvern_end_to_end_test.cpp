// The door TALVERN end to end: the built program started as a BBS starts it, in a copy of the
// sample set-up, with the caller's line (and, where it matters, the sysop's console) on
// pseudo-terminals. Each test is one whole call; its waits are sped up with libfaketime.
#include <gtest/gtest.h>

#include "tests/talvern/talvern_call_fixture.h"

namespace {

using namespace talverntest;

TEST_F(TalvernCallTest, AnsiCallerSignsUpViewsTheListAndQuits) {
  StartDoor();
  ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  {
    // The banner as it stood before it was cleared: centred, bright white on blue, blinking.
    const std::string& received = caller_.Received();
    ScreenAt banner(received, received.find("\x1b[2J", received.find("LOADING TALVERN")));
    EXPECT_EQ(banner.Row(2), CentredRow("  RIP NOT DETECTED.."));
    EXPECT_EQ(banner.Row(5), CentredRow("  LOADING TALVERN..."));
    EXPECT_EQ(banner.Attribute(2, 33), 0x9F);
    EXPECT_EQ(banner.Attribute(5, 33), 0x9F);
    EXPECT_NE(received.find("Checking for rip script."), std::string::npos);
    EXPECT_LT(received.find("\x1b[6n"), received.find("Checking for rip script."));
  }
  // The credit and name lines, waiting for Enter.
  const std::string credit = "Event sign-up door for your BBS";
  EXPECT_EQ(caller_.RowText(8).find(credit), CentredAt(credit)) << caller_.RowText(8);
  EXPECT_EQ(caller_.CellColours(8, 30), (testsupport::Colours{.fg = 10, .bold = true}));
  EXPECT_TRUE(caller_.RowText(9).find("Talvern Door Version 1.1 ") != std::string::npos)
      << caller_.RowText(9);
  EXPECT_EQ(caller_.CellColours(9, 30).fg, 9);
  EXPECT_FALSE(CallerSince().find(kAnsiMenuText) != std::string::npos) << "menu before Enter";

  Type(Keys::kEnter);
  ExpectAnsiMenu();
  EXPECT_EQ(caller_.CellColours(21, 4).fg, 11);
  EXPECT_NE(caller_.RowText(6).find("Version 1.1"), std::string::npos);

  Answer("A");
  ASSERT_TRUE(CallerGets(kAdded));
  EXPECT_EQ(caller_.RowText(12), CentredRow(kAdded));
  EXPECT_EQ(caller_.CellColours(12, 23).fg, 10);
  ExpectAnsiMenu();
  ExpectEventList({kJohnDoeLine});

  ViewTheListWithTwoPrompts(kJohnDoeLine);
  ExpectAnsiMenu();

  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  // Centred by the writer for a caller whose terminal does ANSI.
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kThanks)).find(kThanks),
            CentredAt("Thank you for using TALVERN "))
      << caller_.ScreenText();
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kReload)).find(kReload), CentredAt(kReload));

  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

TEST_F(TalvernCallTest, PlainCallerGetsTextWithoutAnyEscapeSequence) {
  caller_.SetAnswersCursorQuery(false);
  SetDoorSysLine(20, "NG");
  StartDoor();
  ASSERT_TRUE(CallerGets("LOADING TALVERN...."));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  {
    const std::string& received = caller_.Received();
    size_t rip = received.find("RIP NOT DETECTED...\x07\r\n");
    ASSERT_NE(rip, std::string::npos) << Visible(received);
    EXPECT_EQ(received.find("  RIP NOT DETECTED"), std::string::npos) << "the ANSI banner";
    EXPECT_LT(received.find("Checking for rip script."), rip);
    EXPECT_LT(rip, received.find("LOADING TALVERN....\x07\r\n"));
    EXPECT_NE(received.find("Talvern Door Version 1.1 "), std::string::npos);
  }
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("a");
  ASSERT_TRUE(CallerGets(kAdded));
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));
  ExpectEventList({kJohnDoeLine});

  ViewTheListWithTwoPrompts(kJohnDoeLine);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  // P redraws the plain menu.
  Answer("p");
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("Q");
  ASSERT_TRUE(CallerGetsFile("NOTIFYA.DAT"));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("GDBYEA.DAT"))));
  // Centred by leading blanks: (80 - 28) / 2 and (80 - 45) / 2, the half to the even side.
  ASSERT_TRUE(CallerGets("\r\n" + Blanks(26) + "Thank you for using TALVERN \r\n"));
  ASSERT_TRUE(CallerGets("\r\n" + Blanks(18) + std::string(kReload)));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  // The two queries of the probe are the only escape sequences the caller ever got.
  std::string heard = caller_.Received();
  for (std::string_view query : {"\x1b[!", "\x1b[6n", "\x1b[6n"}) {
    size_t at = heard.find(query);
    ASSERT_NE(at, std::string::npos) << Visible(query);
    heard.erase(at, query.size());
  }
  EXPECT_EQ(heard.find('\x1b'), std::string::npos) << Visible(heard);

  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
}

// A terminal that answers the RIP query gets the RIP screens, although the drop file says
// plain text; the sysop sees the text menu meanwhile.
TEST_F(TalvernCallTest, RipCallerGetsTheRipScreensAndEndsWithC) {
  TestTerminal sysop(Encoding::Utf8);
  caller_.SetRipReply("RIPSCRIP015400");
  SetDoorSysLine(20, "NG");
  StartDoor(&sysop);
  const std::string clearIt = SentLineByLine(ReadSample("CLEARIT.RIP"));
  const std::string ripMenu = SentLineByLine(ReadSample("TALVERN.RIP"));
  auto promptWaits = [&] {
    return PumpUntil(Terminals(),
                     [&] { return caller_.CursorRow() == 21 && caller_.CursorColumn() == 4; });
  };

  ASSERT_TRUE(CallerGets(" LOADING TALVERN.."));
  {
    const std::string& received = caller_.Received();
    size_t loading = received.find(" LOADING TALVERN..");
    EXPECT_LT(received.find(clearIt), received.find("  RIP DETECTED...."));
    ScreenAt banner(received, received.find("\x1b[2J", loading));
    EXPECT_EQ(banner.Row(11), CentredRow("  RIP DETECTED...."));
    EXPECT_EQ(banner.Row(13), CentredRow(" LOADING TALVERN.."));
  }
  // No Enter: the menu follows the banner by itself.
  ASSERT_TRUE(CallerGets(ripMenu));
  EXPECT_LT(CallerSince().find(clearIt), CallerSince().find(ripMenu));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);
  ASSERT_TRUE(SysopSees("Press the key of your choice, then Enter."));
  ASSERT_TRUE(promptWaits());

  Answer("A");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("added.dat"))));
  ASSERT_TRUE(CallerGets(ripMenu));
  ASSERT_TRUE(promptWaits());
  EXPECT_EQ(CallerSince().find(kAdded), std::string::npos);
  ExpectEventList({kJohnDoeLine});

  Answer("v");
  ASSERT_TRUE(CallerGets(kJohnDoeLine + std::string("\0\r\n", 3)));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(ripMenu));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos) << "one Enter prompt only";
  ASSERT_TRUE(promptWaits());

  Answer("H");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("HELPR.DAT"))));
  ASSERT_TRUE(CallerGets(kPrompt));
  Answer("c");
  ASSERT_TRUE(CallerGets(ripMenu));
  ASSERT_TRUE(promptWaits());

  Answer("Q");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("NOTIFYR.DAT"))));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(caller_.RowText(21).substr(3, kPrompt.size()), kPrompt);
  // Nothing but C ends the wait, and nothing is redrawn meanwhile.
  Answer("Q");
  ASSERT_TRUE(CallerGets(kPrompt));
  Answer("");
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find("\x1b[2J"), std::string::npos);
  Answer("c");
  ASSERT_TRUE(CallerShows(kReload));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kThanks)).find(kThanks),
            CentredAt("Thank you for using TALVERN "));

  // The text menu went to the sysop's screen only.
  EXPECT_EQ(caller_.Received().find("Press the key of your choice"), std::string::npos);
  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
  EXPECT_EQ(DoorSysLines()[19], "NG");
}

// "talvern LOCAL": the sysop is the caller, at the console; nothing goes to the line and no
// drop file is read or written.
TEST_F(TalvernCallTest, LocalSessionIsRunFromTheSysopsKeyboard) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, {"LOCAL"});
  auto menuShown = [&] {
    return PumpUntil(Terminals(), [&] {
      return sysop.RowText(21).substr(3, kPrompt.size()) == kPrompt &&
             ScreenHolds(sysop, "Add me to tonight's event") && !ScreenHolds(sysop, kAdded) &&
             !ScreenHolds(sysop, kEnterPrompt);
    });
  };
  ASSERT_TRUE(SysopSees("Talvern Door Version 1.1 "));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();
  // The paint sends the status rows after the screen above them.
  auto statusHolds = [&](const std::string& text) {
    return PumpUntil(Terminals(),
                     [&] { return sysop.RowText(24).find(text) != std::string::npos; });
  };
  EXPECT_TRUE(statusHolds("SysOp")) << sysop.RowText(24);

  SysopTypes("A\r");
  ASSERT_TRUE(SysopSees(kAdded));
  // The status line carries the name as A left it.
  EXPECT_TRUE(statusHolds("SYSOP")) << sysop.RowText(24);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();

  const std::string listLine = "VORDIX SYSOP" + Blanks(2) + "/TALVERN";
  SysopTypes("V\r");
  ASSERT_TRUE(SysopSees(listLine));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  // The second prompt looks like the first; the menu must not come yet.
  EXPECT_FALSE(PumpUntil(
      Terminals(), [&] { return ScreenHolds(sysop, "Add me to tonight"); }, 1000))
      << sysop.ScreenText();
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();

  SysopTypes("q\r");
  ASSERT_TRUE(SysopSees("See you tonight!"));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(SysopSees("Thanks for calling"));
  ASSERT_TRUE(SysopSees("Returning you to DOS"));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using"));

  ExpectOneLogHeader("SysOp", 3);
  ExpectEventList({listLine});
  ExpectDoorSysUntouched();
  EXPECT_EQ(caller_.Received(), "");
}

// The names of the event list as whole calls: long ones, ones with the characters a batch
// line forbids, and a caller who signs up twice.
struct NameCase {
  const char* name;
  std::string doorSysName;
  int signUps;
  std::string listLine;
  std::string writtenBack;
  size_t logBlanks;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernNameTest : public TalvernCallTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TalvernNameTest, ListsTheCallerAndWritesTheNameBack) {
  const NameCase& c = GetParam();
  SetDoorSysLine(10, c.doorSysName);
  StartDoor();
  AnsiBannerAndMenu();
  for (int n = 0; n < c.signUps; ++n) {
    Answer("A");
    ASSERT_TRUE(CallerGets(kAdded));
    ExpectAnsiMenu();
  }
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectEventList(std::vector<std::string>(c.signUps, c.listLine));
  ExpectDoorSysWrittenBack(c.writtenBack);
  ExpectOneLogHeader(c.doorSysName, c.logBlanks);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TalvernNameTest,
    ::testing::Values(NameCase{"TwentyOneCharacters", "Bartholomew Q Smithee", 1,
                               "VORDIX BARTHOLOMEW Q SMITHEE" + Blanks(14) + "/TALVERN",
                               "BARTHOLOMEW Q SMITHEE", 1},
                      NameCase{"BatchCharacters", "J|o<h>n% Doe", 1, kJohnDoeLine, "J|O<H>N% DOE",
                               10},
                      NameCase{"SignedUpTwice", "John Doe", 2, kJohnDoeLine, "JOHN DOE", 14}),
    [](const auto& info) { return std::string(info.param.name); });

// A PCBoard caller's name is a binary field: CR, LF, Ctrl-Z and NUL in it reach neither the
// event list nor the log, so the maintenance run starts the list's program once per caller
// and nothing else (a line of its own would have run "TOUCH PWNED9"; a Ctrl-Z would have
// ended the list before the next caller).
TEST_F(TalvernCallTest, ControlBytesInAPcboardNameNeverBecomeCommands) {
  ASSERT_TRUE(fs::exists(kKestridePath)) << kKestridePath << " is not built";
  const std::string name("JOHN\rTOUCH PWNED9\r\n\x1a\0X", 22);
  testsupport::RecordBytes pcboardSys = testsupport::TypicalPcboardSys();
  pcboardSys.Text(84, 25, name).Text(125, 1, "1");
  directory_.WriteFile("PCB/PCBOARD.SYS", pcboardSys.bytes());
  directory_.WriteFile("PCB/PCBOARD.DAT", testsupport::CrLfLines(testsupport::PcboardDatLines()));
  directory_.WriteFile("PCB/MAIN/USERS", testsupport::TypicalUserFile());
  directory_.WriteFile("PCB.CFG", "C:\\PCB\\PCBOARD.SYS\r\nHarbour Lights BBS\r\nJane\r\nDoe\r\n");
  StartDoor(nullptr, {"PCB.CFG", "/FD"});
  AnsiBannerAndMenu();
  SignUp();
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  const std::string listLine = "VORDIX JOHNTOUCH PWNED9X" + Blanks(4) + "/TALVERN";
  ExpectEventList({listLine});
  const std::string log = directory_.ReadFile("TALVERN.LOG").value_or("");
  EXPECT_NE(log.find("User: JOHNTOUCH PWNED9X "), std::string::npos) << Visible(log);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 32; }),
            6)
      << "only the three line ends: " << Visible(log);

  // The maintenance run of that list and a later caller's line, with programs on PATH that
  // record each start.
  TempDirectory run("kestride-run");
  run.MakeDirectory("c/wc30");
  run.WriteFile("c/tlvrn/TALVERN.BAT", *directory_.ReadFile("TALVERN.BAT") + "VORDIX JANE ROE" +
                                           Blanks(13) + "/TALVERN\r\n");
  const std::string calls = run.PathOf("calls").string();
  for (const char* program : {"vordix", "touch"}) {
    run.WriteFile(std::string("bin/") + program,
                  std::string("#!/bin/sh\necho \"") + program + " $*\" >> '" + calls + "'\n");
    fs::permissions(run.PathOf(std::string("bin/") + program), fs::perms::owner_all);
  }
  DoorProcess kestride({kKestridePath},
                       {{"LINTEL_DRIVE_C", run.PathOf("c").string()},
                        {"PATH", run.PathOf("bin").string() + ":/usr/bin:/bin"},
                        {"TERM", "dumb"}},
                       run.PathOf("c/tlvrn"));
  kestride.UseFaketime("+0 x50");
  ASSERT_TRUE(kestride.Start()) << kestride.StartError();
  EXPECT_EQ(kestride.WaitForExit(kWaitMs), 0) << kestride.Output();
  EXPECT_EQ(run.ReadFile("calls").value_or(""),
            "vordix JOHNTOUCH PWNED9X /TALVERN\nvordix JANE ROE /TALVERN\n");
}

// Key 1 runs the sysop's batch file for the sysop's eyes only, then the call goes on in the
// ANSI menu whatever menu it came from: its screen, its answers, its closing screens.

}  // namespace
