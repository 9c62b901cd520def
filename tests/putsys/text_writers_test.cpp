/*
 * Checks the writers of the text drop files by a round trip: a BBS file is laid down and read, the
 * session record is changed as a call or the sysop would change it, and the writer puts the file
 * back. The expected lines are mostly built from the same fixture lines, altered where the change
 * should show. Later tests make the write fail and check the reported code, the location and the
 * files left in the directory. Indexes such as [17 - 1] keep the one-based line number visible.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "getsys/door32_sys_format.h"
#include "getsys/drop_file_helpers.h"
#include "getsys/read_callinfo_bbs.h"
#include "getsys/read_door32_sys.h"
#include "getsys/read_door_sys.h"
#include "getsys/read_dorinfo_def.h"
#include "getsys/read_sfdoors_dat.h"
#include "getsys/read_tribbs_sys.h"
#include "getsys/read_userinfo_dat.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "putsys/text_drop_file.h"
#include "putsys/write_callinfo_bbs.h"
#include "putsys/write_door32_sys.h"
#include "putsys/write_door_sys.h"
#include "putsys/write_dorinfo_def.h"
#include "putsys/write_sfdoors_dat.h"
#include "putsys/write_tribbs_sys.h"
#include "putsys/write_userinfo_dat.h"
#include "tests/getsys/drop_file_test_fixture.h"
#include "tests/getsys/text_drop_file_fixtures.h"

namespace putsys {
namespace {

using namespace testsupport::fixtures;
using testsupport::CrLfLines;
using testsupport::SplitCrLf;
using Lines = std::vector<std::string>;

// The lines as the reader keeps them: trimmed of blanks.
Lines Trimmed(Lines lines) {
  // The loop changes its own copy of the lines, so the caller's list keeps its blanks.
  for (std::string& line : lines) line = getsys::TrimBlanks(line);
  return lines;
}

class TextWritersTest : public testsupport::DropFileTest {
 protected:
  // Reads `lines` as the BBS's file `name` with `reader`, as the start-up does.
  void Read(const char* name, const Lines& lines, void (*reader)(getsys::Session&)) {
    // The file must be in place before the reader runs. The reader then supplies the connect speed
    // and the minutes at the start that the steps below work from.
    PutDropFile(name, lines);
    reader(session());
    // What the start-up and the status display do before the call ends.
    record().localMode = record().connectSpeed == "LOCAL" ? 1 : 0;
    // An unchanged session has to write back the minutes it read, so the time left begins equal to
    // the time at the start.
    record().minutesLeft = record().minutesAtStart;
  }
  // A call that took 15 minutes; the caller's name upper-cased on the way.
  void SimulateCall() {
    // Works from values in the record, so a read must come before it. With 60 minutes at the
    // start, 45 are left; the minutes used grow by the same 15.
    record().minutesLeft = static_cast<int16_t>(record().minutesAtStart - 15);
    record().minutesUsed = static_cast<int16_t>(record().minutesUsed + 15);
    record().userName = getsys::UpperCase(record().userName);
  }
  // A file that is not there fails the check but gives an empty list, so the empty optional is
  // never dereferenced.
  Lines Written(const char* name) {
    std::optional<std::string> text = FileText(name);
    EXPECT_TRUE(text.has_value()) << name << " was not written";
    return text ? SplitCrLf(*text) : Lines{};
  }
  void ExpectSameFilesAsBefore(const std::vector<std::string>& names) {
    // The whole list is compared in order, so both an extra and a missing name fail. The callers
    // give the names alphabetically.
    EXPECT_EQ(FileNames(), names) << "a temporary file was left behind";
  }
};

TEST_F(TextWritersTest, DoorSysAfterACall) {
  Read("DOOR.SYS", DoorSysLines(), getsys::ReadDoorSys);
  SimulateCall();
  WriteDoorSys(session());
  Lines expected = Trimmed(DoorSysLines());
  // SimulateCall upper-cased the name in the record, and this line is written from the record.
  expected[10 - 1] = "JOHN DOE";
  expected[17 - 1] = "12-24-93";  // the date goes back as the door keeps it
  expected[19 - 1] = "45";
  EXPECT_EQ(Written("DOOR.SYS"), expected);
  ExpectSameFilesAsBefore({"DOOR.SYS"});
}

TEST_F(TextWritersTest, DoorSysUnchangedSessionGivesTheLinesAsRead) {
  Read("DOOR.SYS", With(DoorSysLines(), 20, "gr"), getsys::ReadDoorSys);
  WriteDoorSys(session());
  Lines expected = Trimmed(DoorSysLines());
  expected[17 - 1] = "12-24-93";
  expected[20 - 1] = "GR";
  EXPECT_EQ(Written("DOOR.SYS"), expected);
}

TEST_F(TextWritersTest, DoorSysWithoutDirectoriesIsTheShortForm) {
  struct Case {
    const char* mainDirectory;
    const char* genDirectory;
    size_t lines;
  };
  for (Case c : {Case{"", "", 32}, Case{"", "C:\\GEN\\", 32}, Case{"C:\\WC30\\", "", 33},
                 Case{"C:\\WC30\\", "C:\\GEN\\", 52}}) {
    SCOPED_TRACE(std::string(c.mainDirectory) + "|" + c.genDirectory);
    // Read again for each case, because the case changes the record.
    Read("DOOR.SYS", DoorSysLines(), getsys::ReadDoorSys);
    record().mainDirectory = c.mainDirectory;
    record().genDirectory = c.genDirectory;
    WriteDoorSys(session());
    Lines written = Written("DOOR.SYS");
    ASSERT_EQ(written.size(), c.lines);
    EXPECT_EQ(written[31], "01/15/60");
    if (c.lines >= 33) {
      EXPECT_EQ(written[32], c.mainDirectory);
    }
  }
}

TEST_F(TextWritersTest, DoorSysFlagsAndTheSysopsChanges) {
  Read("DOOR.SYS", DoorSysLines(), getsys::ReadDoorSys);
  record().displayOn = -1;
  record().printerOn = 0;
  record().pageBell = 0;
  record().callerAlarm = -1;
  record().securityLevel = 255;
  record().errorCorrected = -1;  // only 1 is Y on line 38
  record().currentConference = "   7";
  WriteDoorSys(session());
  Lines written = Written("DOOR.SYS");
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[6 - 1], "Y");
  EXPECT_EQ(written[7 - 1], "N");
  EXPECT_EQ(written[8 - 1], "N");
  EXPECT_EQ(written[9 - 1], "Y");
  EXPECT_EQ(written[15 - 1], "255");
  EXPECT_EQ(written[24 - 1], "7");
  EXPECT_EQ(written[38 - 1], "N");
}

TEST_F(TextWritersTest, DoorSysOfALocalSession) {
  Read("DOOR.SYS", With(DoorSysLines(), 1, "LOCAL"), getsys::ReadDoorSys);
  WriteDoorSys(session());
  Lines written = Written("DOOR.SYS");
  EXPECT_EQ(written[0], "COM0:");
  EXPECT_EQ(written[1], "14400");  // line 2 as it was read
}

TEST_F(TextWritersTest, UserinfoDatAfterACallLeavesTheDoorSysAlone) {
  PutDropFile("DOOR.SYS", DoorSysLines());
  // DOOR.SYS is read first and USERINFO.DAT second, so the session holds values from both when the
  // writer runs. Only the second file may change.
  getsys::ReadDoorSys(session());
  Read("USERINFO.DAT", UserinfoLines(), getsys::ReadUserinfoDat);
  SimulateCall();
  WriteUserinfoDat(session());
  Lines expected = Trimmed(UserinfoLines());
  expected[8 - 1] = "30";
  EXPECT_EQ(Written("USERINFO.DAT"), expected);
  EXPECT_EQ(Written("USERINFO.DAT")[16 - 1], "keep 1.5");
  EXPECT_EQ(FileText("DOOR.SYS"), CrLfLines(DoorSysLines()));
  ExpectSameFilesAsBefore({"DOOR.SYS", "USERINFO.DAT"});
}

TEST_F(TextWritersTest, UserinfoDatErrorCorrectionIsYOnlyForOne) {
  Read("USERINFO.DAT", UserinfoLines(), getsys::ReadUserinfoDat);
  record().errorCorrected = -1;
  // The blanks on both sides of the date are dropped in the file.
  record().lastNewFilesDate = "  12/20/93  ";
  WriteUserinfoDat(session());
  EXPECT_EQ(Written("USERINFO.DAT")[5 - 1], "N");
  EXPECT_EQ(Written("USERINFO.DAT")[19 - 1], "12/20/93");
}

TEST_F(TextWritersTest, CallinfoBbsAfterACall) {
  Read("CALLINFO.BBS", CallinfoLines(), getsys::ReadCallinfoBbs);
  SimulateCall();
  WriteCallinfoBbs(session());
  Lines expected = Trimmed(CallinfoLines());
  expected[5 - 1] = "45";
  expected[9 - 1] = "20";
  EXPECT_EQ(Written("CALLINFO.BBS"), expected);
}

TEST_F(TextWritersTest, CallinfoBbsUnchangedSessionGivesTheLinesAsRead) {
  Read("CALLINFO.BBS", CallinfoLines(), getsys::ReadCallinfoBbs);
  WriteCallinfoBbs(session());
  EXPECT_EQ(Written("CALLINFO.BBS"), Trimmed(CallinfoLines()));
}

TEST_F(TextWritersTest, CallinfoBbsOfThirtyLinesIsWrittenWithAllThirtySix) {
  Lines lines = CallinfoLines();
  // Cuts the file to its first 30 lines, to see what the writer does for the lines the BBS did not
  // supply.
  lines.resize(30);
  Read("CALLINFO.BBS", lines, getsys::ReadCallinfoBbs);
  WriteCallinfoBbs(session());
  Lines expected = lines;
  expected.resize(36);
  expected[35 - 1] = "1";
  EXPECT_EQ(Written("CALLINFO.BBS"), expected);
}

TEST_F(TextWritersTest, CallinfoBbsSpeedCodes) {
  struct Case {
    const char* speed;
    const char* line2;
  };
  // Six speeds have a code from 0 to 5. A speed without a code is written as it stands, so both
  // "14400" and "6" come back unchanged.
  for (Case c : {Case{"2400", "0"}, Case{"300", "1"}, Case{"1200", "2"}, Case{"9600", "3"},
                 Case{"19200", "4"}, Case{"LOCAL", "5"}, Case{"14400", "14400"}, Case{"6", "6"}}) {
    SCOPED_TRACE(c.speed);
    Read("CALLINFO.BBS", CallinfoLines(), getsys::ReadCallinfoBbs);
    record().connectSpeed = c.speed;
    WriteCallinfoBbs(session());
    EXPECT_EQ(Written("CALLINFO.BBS")[1], c.line2);
  }
}

TEST_F(TextWritersTest, DorinfoDefAfterACall) {
  Read("DORINFO1.DEF", DorinfoLines(), getsys::ReadDorinfoDef);
  SimulateCall();
  WriteDorinfoDef(session());
  Lines expected = DorinfoLines();
  // A number that is not negative gets a blank where the sign would be, so 110 is written as "
  // 110".
  expected[11 - 1] = " 110";  // the numbers with their sign place
  expected[12 - 1] = " 45";
  EXPECT_EQ(Written("DORINFO1.DEF"), expected);
}

TEST_F(TextWritersTest, DorinfoDefOfALocalSessionIsComZero) {
  // A BBS that writes COM1 with a local speed line: the start-up makes the session local.
  Read("DORINFO1.DEF", With(DorinfoLines(), 5, "LOCAL ,N,8,1"), getsys::ReadDorinfoDef);
  ASSERT_EQ(record().localMode, 1);
  record().securityLevel = 10;
  record().minutesLeft = -1;
  WriteDorinfoDef(session());
  Lines written = Written("DORINFO1.DEF");
  ASSERT_EQ(written.size(), 12u);
  EXPECT_EQ(written[4 - 1], "COM0");
  EXPECT_EQ(written[11 - 1], " 10");
  // The minus takes the sign place, so no blank comes before it.
  EXPECT_EQ(written[12 - 1], "-1");
}

TEST_F(TextWritersTest, DorinfoDefKeepsItsThirteenthLineAndTrimsTheBbsName) {
  Lines lines = DorinfoLines();
  // The format has 12 lines here. A further one from the BBS must be kept, which gives 13 lines
  // after the write.
  lines.push_back("-1");
  Read("DORINFO1.DEF", lines, getsys::ReadDorinfoDef);
  record().bbsName = "  THE LINTEL BBS  ";
  WriteDorinfoDef(session());
  Lines written = Written("DORINFO1.DEF");
  ASSERT_EQ(written.size(), 13u);
  EXPECT_EQ(written[0], "THE LINTEL BBS");
  EXPECT_EQ(written[12], "-1");
}

TEST_F(TextWritersTest, SfdoorsDatAfterACall) {
  Read("SFDOORS.DAT", SfdoorsLines(), getsys::ReadSfdoorsDat);
  SimulateCall();
  WriteSfdoorsDat(session());
  Lines expected = SfdoorsLines();
  expected[7 - 1] = "45";
  EXPECT_EQ(Written("SFDOORS.DAT"), expected);
}

TEST_F(TextWritersTest, SfdoorsDatUnchangedSessionGivesTheLinesAsRead) {
  Lines lines = SfdoorsLines();
  // A line behind the known ones is kept and goes back at the end.
  lines.push_back("EXTRA");
  Read("SFDOORS.DAT", lines, getsys::ReadSfdoorsDat);
  WriteSfdoorsDat(session());
  EXPECT_EQ(Written("SFDOORS.DAT"), lines);
}

TEST_F(TextWritersTest, SfdoorsDatLineSixteenGoesBackInItsOwnUnit) {
  struct Case {
    const char* read;
    const char* written;
  };
  for (Case c : {Case{"30", "30"}, Case{"0", "0"}, Case{"1.5", "1.5"}, Case{"0.25", "0.25"},
                 Case{"-2", "-2"}, Case{"1440", "1440"}, Case{"0030", "30"}, Case{"0.1", "0.1"},
                 Case{"abc", "0"}}) {
    SCOPED_TRACE(c.read);
    Read("SFDOORS.DAT", With(SfdoorsLines(), 16, c.read), getsys::ReadSfdoorsDat);
    // Taken before the write, so that the second read can show that a round trip does not shift
    // the value.
    const int32_t held = record().sfDoorsLine16;
    WriteSfdoorsDat(session());
    EXPECT_EQ(Written("SFDOORS.DAT")[16 - 1], c.written);
    // Read again, the line gives the same held value.
    getsys::ReadSfdoorsDat(session());
    EXPECT_EQ(record().sfDoorsLine16, held);
  }
}

TEST_F(TextWritersTest, SfdoorsDatLocalSpeedAndErrorCorrection) {
  // A speed of "0" is read as LOCAL and has to turn into "0" again, not into the word.
  Read("SFDOORS.DAT", With(SfdoorsLines(), 5, "0"), getsys::ReadSfdoorsDat);
  ASSERT_EQ(record().connectSpeed, "LOCAL");
  // The value -1 does not count as error correction here and gives FALSE.
  record().errorCorrected = -1;
  WriteSfdoorsDat(session());
  Lines written = Written("SFDOORS.DAT");
  EXPECT_EQ(written[5 - 1], "0");
  EXPECT_EQ(written[21 - 1], "FALSE");
}

TEST_F(TextWritersTest, Door32SysGivesBackEveryLineAsReadWithTheMinutesLeft) {
  // Blanks around a line stay as the BBS wrote them; only line 9 changes.
  Lines given = With(With(Door32Lines(), 4, "  LINTEL BBS 2.1  "), 3, "0");
  Read("DOOR32.SYS", given, getsys::ReadDoor32Sys);
  SimulateCall();
  WriteDoor32Sys(session());
  Lines expected = given;
  expected[9 - 1] = "45";
  EXPECT_EQ(Written("DOOR32.SYS"), expected);
}

// The file comes back byte for byte but line 9: blank lines, lines past the 11th, LF-only or
// mixed line ends, a line 9 with blanks around it, what follows the end-of-file mark.
TEST_F(TextWritersTest, Door32SysComesBackByteForByteButLineNine) {
  struct Case {
    const char* what;
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"LF only, a 12th line", "2\n2\n38400\n  BBS  \n17\nJohn Doe\n\n110\n60\n1\n1\nextra line\n",
       "2\n2\n38400\n  BBS  \n17\nJohn Doe\n\n110\n45\n1\n1\nextra line\n"},
      {"mixed ends, no end after the last",
       "2\r\n2\r38400\n \r\n17\r\nJohn Doe\r\nJD\r\n110\r\n 60 \r\n1\r\n1",
       "2\r\n2\r38400\n \r\n17\r\nJohn Doe\r\nJD\r\n110\r\n45\r\n1\r\n1"},
      {"end-of-file mark and after",
       "2\r\n2\r\n38400\r\nBBS\r\n17\r\nJohn Doe\r\nJD\r\n110\r\n60\r\n1\r\n1\r\n\x1a\x1a",
       "2\r\n2\r\n38400\r\nBBS\r\n17\r\nJohn Doe\r\nJD\r\n110\r\n45\r\n1\r\n1\r\n\x1a\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The session outlives a case, so the drop file line is cleared before the next file is put
    // down.
    t_.io.line.SetDropFileLine({});
    // The text is passed as one string here, because a list of lines would be given CR LF ends
    // throughout.
    PutDropFile("DOOR32.SYS", c.given);
    getsys::ReadDoor32Sys(session());
    SimulateCall();
    WriteDoor32Sys(session());
    EXPECT_EQ(FileText("DOOR32.SYS"), c.expected);
  }
  EXPECT_EQ(getsys::WithLineReplaced("a\nb\n", 9, "45"), "a\nb\n") << "too few lines";
}

TEST_F(TextWritersTest, TribbsSysAfterACall) {
  Read("TRIBBS.SYS", TribbsLines(), getsys::ReadTribbsSys);
  SimulateCall();
  WriteTribbsSys(session());
  Lines expected = TribbsLines();
  expected[7 - 1] = "45";
  EXPECT_EQ(Written("TRIBBS.SYS"), expected);
}

TEST_F(TextWritersTest, TribbsSysUnchangedSessionGivesTheLinesAsRead) {
  Read("TRIBBS.SYS", TribbsLines(), getsys::ReadTribbsSys);
  WriteTribbsSys(session());
  EXPECT_EQ(Written("TRIBBS.SYS"), TribbsLines());
}

TEST_F(TextWritersTest, TribbsSysLocalSpeedsAndFlags) {
  // Both speed lines hold "0" for a local call and must come back as "0".
  Read("TRIBBS.SYS", With(With(TribbsLines(), 13, "0"), 14, "0"), getsys::ReadTribbsSys);
  // DOOR.SYS and USERINFO.DAT do the reverse and give Y only for 1, so the flag test cannot be
  // shared between these writers.
  record().errorCorrected = 1;  // only -1 is Y on line 16
  record().ansiDetected = 0;
  WriteTribbsSys(session());
  Lines written = Written("TRIBBS.SYS");
  EXPECT_EQ(written[6 - 1], "N");
  EXPECT_EQ(written[13 - 1], "0");
  EXPECT_EQ(written[14 - 1], "0");
  EXPECT_EQ(written[16 - 1], "N");
}

TEST(NumberFormsTest, PlainAndSpacedNumbers) {
  EXPECT_EQ(PlainNumber(0), "0");
  EXPECT_EQ(PlainNumber(-15), "-15");
  // The largest signed 32-bit number is written in full, without an exponent.
  EXPECT_EQ(PlainNumber(2147483647), "2147483647");
  EXPECT_EQ(SpacedNumber(10), " 10");
  EXPECT_EQ(SpacedNumber(0), " 0");
  EXPECT_EQ(SpacedNumber(-1), "-1");
}

// Write-back failures: reported with the writer's location; the BBS's file stays whole.
TEST_F(TextWritersTest, AMissingDirectoryIsReportedAndNothingIsWritten) {
  Read("TRIBBS.SYS", TribbsLines(), getsys::ReadTribbsSys);
  // The read used the real file; only the path for the write is moved to a directory that does not
  // exist. The error log may be the only new file.
  record().dropFilePath = "C:\\GONE\\TRIBBS.SYS";
  ExpectReported([&] { WriteTribbsSys(session()); }, platform::kPathNotFound,
                 platform::location::kTribbsSysWriter);
  ExpectSameFilesAsBefore({"LINTEL.ERR", "TRIBBS.SYS"});
}

TEST_F(TextWritersTest, AFileTheDoorMayNotChangeStaysAsItWas) {
  // Permission bits do not stop root, so the write would succeed and the test would mean nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Read("DOOR.SYS", DoorSysLines(), getsys::ReadDoorSys);
  // Renaming a new file over a read-only one needs only a writable directory. The test therefore
  // requires that the writer respects the mode of the file itself.
  chmod(dir_.PathOf("DOOR.SYS").c_str(), 0444);
  SimulateCall();
  ExpectReported([&] { WriteDoorSys(session()); }, platform::kPermissionDenied,
                 platform::location::kDoorSysWriter);
  EXPECT_EQ(FileText("DOOR.SYS"), CrLfLines(DoorSysLines()));
  ExpectSameFilesAsBefore({"DOOR.SYS", "LINTEL.ERR"});
}

TEST_F(TextWritersTest, ADirectoryInThePlaceOfTheFileIsReported) {
  Read("DORINFO1.DEF", DorinfoLines(), getsys::ReadDorinfoDef);
  dir_.MakeDirectory("GONE.DEF");
  // The name exists but is a directory, which is reported with a different code from a missing
  // path.
  record().dropFilePath = "C:\\GONE.DEF";
  ExpectReported([&] { WriteDorinfoDef(session()); }, platform::kPathFileAccessError,
                 platform::location::kDorinfoDefWriter);
  ExpectSameFilesAsBefore({"DORINFO1.DEF", "GONE.DEF", "LINTEL.ERR"});
}

TEST_F(TextWritersTest, TheFilesPermissionsStayAndAMissingFileIsCreated) {
  Read("CALLINFO.BBS", CallinfoLines(), getsys::ReadCallinfoBbs);
  chmod(dir_.PathOf("CALLINFO.BBS").c_str(), 0640);
  WriteCallinfoBbs(session());
  struct stat info {};
  ASSERT_EQ(stat(dir_.PathOf("CALLINFO.BBS").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permission bits to compare.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // The session stays open while the file disappears, so the writer has to build it from the
  // record alone.
  std::filesystem::remove(dir_.PathOf("CALLINFO.BBS"));
  WriteCallinfoBbs(session());
  EXPECT_EQ(Written("CALLINFO.BBS"), Trimmed(CallinfoLines()));
  ExpectSameFilesAsBefore({"CALLINFO.BBS"});
}

// No drop file is read first. The missing directory makes the writer fail, and the location in the
// report shows which writer ran.
TEST_F(TextWritersTest, EveryWriterUsesItsOwnLocation) {
  struct Case {
    void (*writer)(getsys::Session&);
    int16_t location;
  };
  for (Case c : {Case{WriteDoorSys, platform::location::kDoorSysWriter},
                 Case{WriteUserinfoDat, platform::location::kUserinfoDatWriter},
                 Case{WriteCallinfoBbs, platform::location::kCallinfoBbsWriter},
                 Case{WriteDorinfoDef, platform::location::kDorinfoDefWriter},
                 Case{WriteSfdoorsDat, platform::location::kSfdoorsDatWriter},
                 Case{WriteTribbsSys, platform::location::kTribbsSysWriter}}) {
    SCOPED_TRACE(c.location);
    // Removes the report of the case before, so that the check sees the one made by this writer.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    record().dropFilePath = "C:\\GONE\\DROP.SYS";
    ExpectReported([&] { c.writer(session()); }, platform::kPathNotFound, c.location);
  }
}

}  // namespace
}  // namespace putsys
