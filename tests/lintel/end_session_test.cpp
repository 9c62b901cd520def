/*
 * Drives EndSession through its ways out: the quiet end, the closing texts, the return to DOS, a
 * lost carrier and a failing write. Each test sets up a remote call, usually reads a drop file as
 * start-up would, and starts watching for writes only after that. It then checks which files were
 * written, what the caller was sent, how far the clock moved and whether the line was closed.
 * EndSession does not return, so each call is wrapped in Ended().
 */
#include "lintel/end_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "display/attributes.h"
#include "getsys/session_record.h"
#include "lintel/select_drop_file_reader.h"
#include "tests/getsys/pcboard_test_files.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/lintel/kit_test_fixture.h"

namespace lintel {
namespace {

using kittest::CallerScreen;
using kittest::CrLf;
namespace fixtures = testsupport::fixtures;

class EndSessionTest : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    RemoteCall();
  }
  // Writes the drop file (and what comes with it) under C:\ and reads it with the reader the
  // start-up would choose, as a call would have begun.
  void ReadDropFile(const std::string& dosPath, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) dir().WriteFile(name, bytes);
    record().dropFilePath = dosPath;
    lintel::SelectDropFileReader(session(), {});
    // Put back to a remote call with the cursor at the top left, whatever the reader left, so the
    // closing texts start from a known place. Tests that want other values must set them after
    // this helper.
    record().localMode = 0;
    record().cursorRow = 1;
    record().cursorCol = 1;
    line().ClearSent();
  }
  void DoorSysCall() {
    ReadDropFile("C:\\DOOR.SYS", {{"DOOR.SYS", CrLf(fixtures::DoorSysLines())}});
  }
  // Watches C:\ and the PCBoard directories for writes.
  std::unique_ptr<kittest::FileWrites> WatchWrites() {
    // The directory has to exist before it is watched, even for formats that have nothing to do
    // with PCBoard.
    dir().MakeDirectory("PCB/MAIN");
    return std::make_unique<kittest::FileWrites>(std::vector<std::string>{
        dir().Path(), dir().PathOf("PCB").string(), dir().PathOf("PCB/MAIN").string()});
  }
  // Each name is expected exactly once, so a file written twice fails the comparison just as an
  // unexpected file does.
  std::map<std::string, int> Written(const std::vector<std::string>& names) {
    std::map<std::string, int> counts;
    for (const std::string& name : names) counts[dir().PathOf(name).string()] = 1;
    return counts;
  }
  // True when the write-back error screen is on the local screen.
  bool ErrorScreenShown() {
    if (Row(20) != std::string(19, ' ') + "Error writing System File!!") return false;
    for (int row = 8; row <= 15; ++row) {
      for (int column = 20; column <= 80; ++column) {
        platform::ScreenCell cell = console().CellAt(row, column);
        // The first "#" found decides the answer, whether its colour is right or wrong.
        if (cell.character == '#') {
          return cell.attribute == static_cast<uint8_t>(display::MakeAttribute(31, 4));
        }
      }
    }
    return false;
  }
};

TEST_F(EndSessionTest, EachKindIsWrittenBackByItsWriter) {
  const std::string gtuser = "A JOHN DOE XX 2400,14400 ANSI 01-15-94 60 45 X 10:00\r\n";
  const std::map<std::string, std::string> pcboardFiles = {
      {"PCB/PCBOARD.SYS", testsupport::TypicalPcboardSys().bytes()},
      {"PCB/PCBOARD.DAT", CrLf(testsupport::PcboardDatLines())},
      {"PCB/MAIN/USERS", testsupport::TypicalUserFile()}};
  std::map<std::string, std::string> usersSysFiles = pcboardFiles;
  usersSysFiles["PCB/USERS.SYS"] = testsupport::TypicalUsersSys(1400).bytes();
  struct Case {
    int16_t kind;
    std::string dosPath;  // empty: no drop file read, the kind set as it stands
    std::map<std::string, std::string> files;
    std::vector<std::string> written;
    bool errorScreen;
  };
  // Kinds 0 and 12 have no format and bring up the error screen, while 5 and 9 end silently with
  // nothing written. The lists also separate files read from files written: PCBOARD.DAT is read
  // but never written, and for USERINFO.DAT the DOOR.SYS beside it stays untouched.
  const Case cases[] = {
      {0, "", {}, {}, true},
      {1, "C:\\PCB\\PCBOARD.SYS", pcboardFiles, {"PCB/MAIN/USERS", "PCB/PCBOARD.SYS"}, false},
      {2,
       "C:\\PCB\\USERS.SYS",
       usersSysFiles,
       {"PCB/MAIN/USERS", "PCB/PCBOARD.SYS", "PCB/USERS.SYS"},
       false},
      {3, "C:\\DOOR.SYS", {{"DOOR.SYS", CrLf(fixtures::DoorSysLines())}}, {"DOOR.SYS"}, false},
      {4,
       "C:\\CALLINFO.BBS",
       {{"CALLINFO.BBS", CrLf(fixtures::CallinfoLines())}},
       {"CALLINFO.BBS"},
       false},
      {5, "", {}, {}, false},
      {6,
       "C:\\DORINFO1.DEF",
       {{"DORINFO1.DEF", CrLf(fixtures::DorinfoLines())}},
       {"DORINFO1.DEF"},
       false},
      {7,
       "C:\\SFDOORS.DAT",
       {{"SFDOORS.DAT", CrLf(fixtures::SfdoorsLines())}},
       {"SFDOORS.DAT"},
       false},
      {8,
       "C:\\USERINFO.DAT",
       {{"USERINFO.DAT", CrLf(fixtures::UserinfoLines())},
        {"DOOR.SYS", CrLf(fixtures::DoorSysLines())}},
       {"USERINFO.DAT"},
       false},
      {9, "C:\\GTUSER.BBS", {{"GTUSER.BBS", gtuser}}, {}, false},
      {10,
       "C:\\TRIBBS.SYS",
       {{"TRIBBS.SYS", CrLf(fixtures::TribbsLines())}},
       {"TRIBBS.SYS"},
       false},
      {11,
       "C:\\DOOR32.SYS",
       {{"DOOR32.SYS", CrLf(fixtures::Door32Lines())}},
       {"DOOR32.SYS"},
       false},
      {12, "", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Fresh();
    RemoteCall();
    if (c.dosPath.empty()) {
      record().dropFileKind = c.kind;
    } else {
      ReadDropFile(c.dosPath, c.files);
      ASSERT_EQ(record().dropFileKind, c.kind);
    }
    auto writes = WatchWrites();
    const int64_t before = Ms();
    EXPECT_TRUE(Ended([&] { EndSession(session(), "N"); }));
    EXPECT_EQ(writes->Counts(), Written(c.written));
    EXPECT_EQ(ErrorScreenShown(), c.errorScreen) << Screen();
    if (c.errorScreen) {
      // The error screen holds for about 4 seconds, while a normal quiet end must not move the
      // clock at all.
      EXPECT_GE(Ms() - before, 3900);
      EXPECT_LE(Ms() - before, 4000);
    } else {
      EXPECT_EQ(Ms(), before);
    }
    EXPECT_EQ(TakeSent(), "") << "mode N shows no closing texts";
    EXPECT_EQ(line().CloseCount(), 1);
    EXPECT_TRUE(ErrorLog().empty());
  }
}

TEST_F(EndSessionTest, ModeYSaysGoodbyeCentredToAnAnsiCaller) {
  DoorSysCall();
  record().ansiDetected = -1;
  EXPECT_TRUE(Ended([&] { EndSession(session(), "Y"); }));
  const std::string sent = TakeSent();
  // 28 and 35 characters without their codes: columns 26 and 22.
  EXPECT_NE(sent.find("\x1b[2;26f\x1b[1;33;40mThank you for using \x1b[0m\x1b[1;31;40mTALVERN "),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\x1b[4;22f\x1b[1;36;40mPlease wait while \x1b[0m\x1b[1;35;40mWildcat!"),
            std::string::npos)
      << sent;
  // Replays the sent bytes as the caller's terminal would, so the texts are checked where they
  // land: column 26 means 25 blanks in front.
  const CallerScreen caller(sent);
  EXPECT_EQ(caller.Row(2), std::string(25, ' ') + "Thank you for using TALVERN");
  EXPECT_EQ(caller.Row(4), std::string(21, ' ') + "Please wait while Wildcat! reloads.");
  EXPECT_EQ(Row(2), caller.Row(2));
  EXPECT_EQ(line().CloseCount(), 1);
}

// A caller without ANSI gets (80 - L) / 2 leading blanks, a half going to the even
// neighbour, L being the text's length without codes (78 when longer).
TEST_F(EndSessionTest, ModeYComputesTheLeadingBlanksForAPlainCaller) {
  struct Case {
    std::string doorName;
    std::string bbsName;
    size_t thankBlanks;
    size_t pleaseBlanks;
  };
  const std::string sixty(60, 'B');
  // The blank sent after "reloads." is not part of L. The PCBoard row shows it: 18 + 7 + 9 = 34
  // gives 23 blanks, while counting the blank would make it 35 and give 22.
  const Case cases[] = {
      {"TALVERN ", "Wildcat!", 26, 22},       // L 28; L 35: 22.5 -> 22
      {"TALVERN", "PCBoard", 26, 23},         // L 27: 26.5 -> 26; L 34
      {"TALVERN12", "  Wildcat!  ", 26, 22},  // L 29: 25.5 -> 26; the name trimmed
      {"TALVERN ", sixty, 26, 1},             // L 87 taken as 78; the text is not cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doorName + "/" + c.bbsName);
    Fresh();
    RemoteCall();
    DoorSysCall();
    record().ansiDetected = 0;
    record().doorName = c.doorName;
    record().bbsProgramName = c.bbsName;
    // Lower-case "y" must work like the "Y" of the other tests.
    EXPECT_TRUE(Ended([&] { EndSession(session(), "y"); }));
    // Works out the trimmed name for the expected text. It needs at least one character that is
    // not a blank, or substr would throw.
    std::string bbs = c.bbsName;
    bbs = bbs.substr(bbs.find_first_not_of(' '));
    bbs = bbs.substr(0, bbs.find_last_not_of(' ') + 1);
    EXPECT_EQ(TakeSent(), "\r\n" + std::string(c.thankBlanks, ' ') + "Thank you for using " +
                              c.doorName + "\r\n\r\n" + std::string(c.pleaseBlanks, ' ') +
                              "Please wait while " + bbs + " reloads. \r\n");
  }
}

TEST_F(EndSessionTest, ModeNIsQuietAndWritesTheDropFile) {
  DoorSysCall();
  auto writes = WatchWrites();
  EXPECT_TRUE(Ended([&] { EndSession(session(), "N"); }));
  EXPECT_EQ(TakeSent(), "");
  EXPECT_EQ(writes->Counts(), Written({"DOOR.SYS"}));
  EXPECT_EQ(line().CloseCount(), 1);
  EXPECT_FALSE(line().IsOpen());
}

TEST_F(EndSessionTest, LocalOnTheCommandLineReturnsToDosAndWritesNothing) {
  // The second round has a drop file read and ready to write back, which shows that LOCAL on the
  // command line overrides the kind.
  for (int16_t kind : {getsys::kNoDropFile, getsys::kDoorSys}) {
    SCOPED_TRACE(kind);
    Fresh();
    RemoteCall();
    if (kind == getsys::kDoorSys) DoorSysCall();
    session().commandLine = "C:\\DOOR\\LOCAL.CFG";  // "LOCAL" anywhere in the line
    // Has to follow DoorSysCall(), which sets localMode to 0.
    record().localMode = 1;
    auto writes = WatchWrites();
    const int64_t before = Ms();
    EXPECT_TRUE(Ended([&] { EndSession(session(), "Y"); }));
    EXPECT_NE(Screen().find("\nReturning you to DOS\n"), std::string::npos) << Screen();
    EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
    EXPECT_FALSE(ErrorScreenShown());
    EXPECT_EQ(Ms(), before);
    EXPECT_TRUE(writes->Counts().empty());
    EXPECT_EQ(line().CloseCount(), 0);
  }
}

// The carrier drops as the closing texts begin: the carrier-loss handler ends the session
// with its own quiet end, and the drop file is written once.
TEST_F(EndSessionTest, CarrierLostDuringTheClosingTextsWritesTheDropFileOnce) {
  DoorSysCall();
  auto writes = WatchWrites();
  // The carrier is already gone when EndSession starts, so the loss is noticed inside it and the
  // handler's own ending runs within the first one.
  line().HangUp();
  EXPECT_TRUE(Ended([&] { EndSession(session(), "Y"); }));
  // Two endings overlap here, and without a guard between them the drop file would be counted
  // twice and the line closed twice.
  EXPECT_EQ(writes->Counts(), Written({"DOOR.SYS"}));
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos) << "the texts stop";
  EXPECT_NE(Screen().find("Carrier lost ... Loading Wildcat!"), std::string::npos);
  EXPECT_EQ(line().CloseCount(), 1);
}

TEST_F(EndSessionTest, AWriterThatFailsEndsThroughTheErrorReporterWithTheLineLeftOpen) {
  DoorSysCall();
  // Changed only after the read, which needed the real path. The directory GONE does not exist, so
  // the write must fail.
  record().dropFilePath = "C:\\GONE\\DOOR.SYS";
  EXPECT_TRUE(Ended([&] { EndSession(session(), "N"); }));
  EXPECT_EQ(ErrorLog().size(), 1u);
  // The drop file is written before the line is closed, so an error in the writer ends the program
  // with the close never reached.
  EXPECT_EQ(line().CloseCount(), 0);
  EXPECT_TRUE(line().IsOpen());
}

}  // namespace
}  // namespace lintel
