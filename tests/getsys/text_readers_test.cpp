/*
 * Runs the readers of text drop files against files written on the spot and compares the session
 * record with the values expected. A typical test takes a complete set of lines from a fixture
 * function, swaps single lines through With, which counts lines from 1, writes the file with
 * PutDropFile, calls one reader on session() and checks record(). The record and the test clock
 * are shared state: whatever a test puts there before the read can show up in the result. So tests
 * preset fields to see whether a reader writes them or leaves them, and some loops reset the
 * record between passes. USERINFO.DAT builds on a DOOR.SYS read earlier in the same session, so
 * the order of those two reads matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_callinfo_bbs.h"
#include "getsys/read_door_sys.h"
#include "getsys/read_dorinfo_def.h"
#include "getsys/read_gtuser_bbs.h"
#include "getsys/read_sfdoors_dat.h"
#include "getsys/read_tribbs_sys.h"
#include "getsys/read_userinfo_dat.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/drop_file_test_fixture.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"

namespace getsys {
namespace {

using testsupport::DropFileTest;
using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// Adds the DOOR.SYS shortcut to the drop file fixture. The record is not cleared between two reads
// in one test, so a test that repeats a read has to assign a fresh SessionRecord where old values
// could hide a missing write.
class TextReadersTest : public DropFileTest {
 protected:
  // The file has to be in place before the reader runs, so both steps stay together here. A second
  // call in the same test reads the new lines into the same record.
  void ReadDoor(const std::vector<std::string>& lines) {
    PutDropFile("DOOR.SYS", lines);
    ReadDoorSys(session());
  }
};

// Numbers are compared as text too, so the table can mix both kinds. Mind the two forms of yes:
// displayOn, pageBell and ansiGraphics hold -1, while errorCorrected holds 1 after this reader.
// Code that tests these fields for one exact value would break on the other.
TEST_F(TextReadersTest, DoorSysFillsEveryField) {
  // This differs from the logon time in the file, so the result shows which one wins. The expected
  // logonMinute is 545 = 9 * 60 + 5, from the file's 09:05; the clock would have given 570.
  t_.io.clock.SetTimeOfDay(9, 30, 0);
  ReadDoor(DoorSysLines());
  // The time left is kept twice: secondsLeftText holds the text 3600, and minutesAtStart the same
  // time in minutes, 3600 / 60 = 60.
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "3"),
                             LINTEL_FIELD(commPortText, "COM2:"),
                             LINTEL_FIELD(commPort, "2"),
                             LINTEL_FIELD(localMode, "0"),
                             LINTEL_FIELD(doorSysBaudText, "14400"),
                             LINTEL_FIELD(connectSpeed, "14400"),
                             LINTEL_FIELD(parityDataBits, "8"),
                             LINTEL_FIELD(nodeNumber, "3"),
                             LINTEL_FIELD(portSpeed, "19200"),
                             LINTEL_FIELD(displayOn, "-1"),
                             LINTEL_FIELD(printerOn, "0"),
                             LINTEL_FIELD(pageBell, "-1"),
                             LINTEL_FIELD(callerAlarm, "0"),
                             LINTEL_FIELD(userName, "John Doe"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(homePhone, "217-555-1212"),
                             LINTEL_FIELD(dataPhone, "217-555-3434"),
                             LINTEL_FIELD(password, "SECRET"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(timesOn, "42"),
                             LINTEL_FIELD(lastDateOn, "12-24-93"),
                             LINTEL_FIELD(secondsLeftText, "3600"),
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(graphicsText, "GR"),
                             LINTEL_FIELD(ansiGraphics, "-1"),
                             LINTEL_FIELD(pageLength, "24"),
                             LINTEL_FIELD(expertMode, "N"),
                             LINTEL_FIELD(conferenceList, "1,2,3"),
                             LINTEL_FIELD(currentConference, "1"),
                             LINTEL_FIELD(expirationDate, "12/31/99"),
                             LINTEL_FIELD(userRecordNumber, "17"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(defaultProtocol, "Z"),
                             LINTEL_FIELD(totalUploads, "5"),
                             LINTEL_FIELD(totalDownloads, "12"),
                             LINTEL_FIELD(dailyDownloadK, "100"),
                             LINTEL_FIELD(maxDailyDownloadK, "1024"),
                             LINTEL_FIELD(birthDate, "01/15/60"),
                             LINTEL_FIELD(mainDirectory, "C:\\WC30\\"),
                             LINTEL_FIELD(genDirectory, "C:\\WC30\\GEN\\"),
                             LINTEL_FIELD(sysopNameDs, "SYSOP NAME"),
                             LINTEL_FIELD(aliasName, "JD"),
                             LINTEL_FIELD(eventTime, "02:30"),
                             LINTEL_FIELD(errorCorrected, "1"),
                             LINTEL_FIELD(doorSysLine39, "Y"),
                             LINTEL_FIELD(doorSysLine40, "N"),
                             LINTEL_FIELD(defaultColor, "7"),
                             LINTEL_FIELD(timeCredits, "0"),
                             LINTEL_FIELD(lastNewFilesDate, "12/20/93"),
                             LINTEL_FIELD(logonTimeText, "09:05"),
                             LINTEL_FIELD(logonMinute, "545"),
                             LINTEL_FIELD(lastCallTime, "18:30"),
                             LINTEL_FIELD(maxDailyFiles, "10"),
                             LINTEL_FIELD(filesDownloadedToday, "2"),
                             LINTEL_FIELD(totalUploadK, "512"),
                             LINTEL_FIELD(totalDownloadK, "2048"),
                             LINTEL_FIELD(userComment, "Regular caller"),
                             LINTEL_FIELD(doorsOpened, "3"),
                             LINTEL_FIELD(messagesLeft, "4"),
                         });
}

TEST_F(TextReadersTest, DoorSysLocalInAnyCaseIsPortZeroWhateverLineTwoSays) {
  for (const char* local : {"LOCAL", "local", "Local"}) {
    SCOPED_TRACE(local);
    // Without a fresh record, the second and third spelling could pass on the values that the
    // first one left behind.
    record() = SessionRecord{};
    ReadDoor(With(DoorSysLines(), 1, local));
    ExpectFields(record(), {
                               LINTEL_FIELD(commPortText, "COM0:"),
                               LINTEL_FIELD(commPort, "0"),
                               LINTEL_FIELD(localMode, "1"),
                               LINTEL_FIELD(connectSpeed, "LOCAL"),
                               LINTEL_FIELD(doorSysBaudText, "14400"),
                           });
  }
}

// A port outside the range is not an error: it is turned into port 0 and a local session. That
// covers a number that is too high, such as 16, as well as an explicit 0.
TEST_F(TextReadersTest, DoorSysPortTextsOutsideOneToFifteenAreLocal) {
  struct Case {
    const char* port;
    int16_t commPort;
    int16_t localMode;
  };
  // The cases sit on both sides of the limits: 15 is the last port taken as remote and 16 the
  // first that is not. COM15: also shows that two digits are read, since a reader stopping after
  // one would give port 1.
  for (Case c :
       {Case{"COM3:", 3, 0}, Case{"COM15:", 15, 0}, Case{"COM16", 0, 1}, Case{"COM0:", 0, 1}}) {
    SCOPED_TRACE(c.port);
    // The local cases come after the remote ones, and the fresh record keeps port 15 from being
    // carried into them.
    record() = SessionRecord{};
    ReadDoor(With(DoorSysLines(), 1, c.port));
    EXPECT_EQ(record().commPort, c.commPort);
    EXPECT_EQ(record().localMode, c.localMode);
    EXPECT_EQ(record().connectSpeed, c.localMode ? "LOCAL" : "14400");
  }
}

// The graphics text is stored in upper case, and GR or RIP in either case switches ansiGraphics
// on. The yes flags are stricter, since a lower-case y counts as no.
TEST_F(TextReadersTest, DoorSysGraphicsAndYesFlags) {
  struct Case {
    const char* graphics;
    const char* stored;
    int16_t ansi;
  };
  // The record is not reset here, so the order of the cases matters: NG follows three cases that
  // left -1, and passes because the reader writes the 0 itself instead of just skipping the field.
  for (Case c : {Case{"gr", "GR", -1}, Case{"RIP", "RIP", -1}, Case{"rip", "RIP", -1},
                 Case{"NG", "NG", 0}, Case{"7E", "7E", 0}, Case{"", "", 0}}) {
    SCOPED_TRACE(c.graphics);
    ReadDoor(With(DoorSysLines(), 20, c.graphics));
    EXPECT_EQ(record().graphicsText, c.stored);
    EXPECT_EQ(record().ansiGraphics, c.ansi);
  }
  // Only an upper-case Y is yes.
  ReadDoor(With(With(DoorSysLines(), 6, "y"), 38, "y"));
  // The passes above read the unchanged yes lines and left -1 here and 1 in errorCorrected.
  // Getting 0 now means that a no is written, not ignored.
  EXPECT_EQ(record().displayOn, 0);
  EXPECT_EQ(record().errorCorrected, 0);
}

// The sysop is recognised by the user record number alone: the other lines are unchanged, and with
// record number 17 they give isSysop 0.
TEST_F(TextReadersTest, DoorSysRecordNumberOneIsTheSysop) {
  ReadDoor(With(DoorSysLines(), 26, "1"));
  EXPECT_EQ(record().isSysop, 1);
}

// The date is put together from three parts with dashes between them. With an empty line the parts
// are empty but the dashes remain, so code that looks for a missing date must not test for an
// empty string.
TEST_F(TextReadersTest, DoorSysEmptyDateGivesTwoDashes) {
  ReadDoor(With(DoorSysLines(), 17, ""));
  EXPECT_EQ(record().lastDateOn, "--");
}

// An empty logon line falls back to the clock. Hours and minutes are padded to two digits and the
// seconds are dropped, so 21:07:45 gives 21:07 and minute 21 * 60 + 7 = 1267.
TEST_F(TextReadersTest, DoorSysWithoutLogonTimeTakesTheClock) {
  t_.io.clock.SetTimeOfDay(21, 7, 45);
  ReadDoor(With(DoorSysLines(), 44, ""));
  EXPECT_EQ(record().logonTimeText, "21:07");
  EXPECT_EQ(record().logonMinute, 21 * 60 + 7);
}

// A file that ends early is accepted. Numbers from the lines that are gone come out as 0 and texts
// as empty, while the values from the first twenty lines, such as the 60 minutes, are still there.
TEST_F(TextReadersTest, DoorSysOfTwentyLinesLeavesTheRestEmpty) {
  std::vector<std::string> lines = DoorSysLines();
  lines.resize(20);
  t_.io.clock.SetTimeOfDay(10, 11, 12);
  ReadDoor(lines);
  ExpectFields(record(), {
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(pageLength, "0"),
                             LINTEL_FIELD(userRecordNumber, "0"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(mainDirectory, ""),
                             LINTEL_FIELD(errorCorrected, "0"),
                             LINTEL_FIELD(messagesLeft, "0"),
                             LINTEL_FIELD(logonTimeText, "10:11"),
                             LINTEL_FIELD(logonMinute, "611"),
                         });
}

// 40000 is above 32767, the top of a signed 16-bit number. The read goes in as a lambda so that it
// runs inside ExpectReported, which is given the error code, the location and the path to expect.
TEST_F(TextReadersTest, DoorSysNumberTooLargeForItsFieldIsOverflow) {
  // The line names the file the number came from.
  ExpectReported([&] { ReadDoor(With(DoorSysLines(), 19, "40000")); }, platform::kOverflow,
                 platform::location::kDoorSysReader, dir_.PathOf("DOOR.SYS").string());
}

// The second file replaces the values it names and keeps the rest. The kind changes from 3 to 8,
// the speed from 14400 to 28800 and the minutes from 60 to 45, while the port, the city and the
// security level still come from DOOR.SYS.
TEST_F(TextReadersTest, UserinfoDatOverlaysTheDoorSysOfItsSession) {
  // This has to run first: the port, security level and city checked below have no other source in
  // this test.
  ReadDoor(DoorSysLines());
  PutDropFile("USERINFO.DAT", UserinfoLines());
  ReadUserinfoDat(session());
  // One line feeds several fields: "09:15 12-24-93" is kept whole in callInfoLine11, and its time
  // part gives logonTimeText and logonMinute, 9 * 60 + 15 = 555.
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "8"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(connectSpeed, "28800"),
                             LINTEL_FIELD(callInfoLine27, "ARQ/V42BIS"),
                             LINTEL_FIELD(doorSysLine39, "Y"),
                             LINTEL_FIELD(errorCorrected, "1"),
                             LINTEL_FIELD(callInfoLine11, "09:15 12-24-93"),
                             LINTEL_FIELD(logonTimeText, "09:15"),
                             LINTEL_FIELD(logonMinute, "555"),
                             LINTEL_FIELD(callInfoLine10, "12-24-93"),
                             LINTEL_FIELD(minutesAtStart, "45"),
                             LINTEL_FIELD(userInfoLine9, "N"),
                             LINTEL_FIELD(lastConference, "2"),
                             LINTEL_FIELD(userInfoLine11, "5"),
                             LINTEL_FIELD(userInfoLine12, "JD"),
                             LINTEL_FIELD(userInfoLine13, "0"),
                             LINTEL_FIELD(callInfoLine36, "C:\\WC30\\"),
                             LINTEL_FIELD(aliasName, "Johnny"),
                             LINTEL_FIELD(userInfoLine16, "keep 1.5"),
                             LINTEL_FIELD(userInfoLine17, "100"),
                             LINTEL_FIELD(userInfoLine18, "200"),
                             LINTEL_FIELD(lastNewFilesDate, "12/20/93"),
                             // DOOR.SYS values that USERINFO.DAT does not name stay.
                             LINTEL_FIELD(commPort, "2"),
                             LINTEL_FIELD(commPortText, "COM2:"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(displayOn, "-1"),
                         });
}

// Here LOCAL changes the speed text but not the port, unlike in DOOR.SYS, where it also sets port
// 0. A session can therefore have connectSpeed LOCAL and commPort 2 at once, so neither field can
// stand in for the other.
TEST_F(TextReadersTest, UserinfoDatLocalSpeedKeepsTheDoorSysPort) {
  ReadDoor(DoorSysLines());
  PutDropFile("USERINFO.DAT", With(UserinfoLines(), 2, "LOCAL"));
  ReadUserinfoDat(session());
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  EXPECT_EQ(record().commPort, 2);
}

// Several texts are kept whole and also cut up. callInfoLine18 holds "12/24/93 18:30", and
// lastDateOn gets just its date with dashes, 12-24-93. callInfoLine11 gives the logon time, 9 * 60
// + 5 = 545. A yes in errorCorrected is -1 here, not the 1 that DOOR.SYS gives.
TEST_F(TextReadersTest, CallinfoBbsFillsEveryField) {
  PutDropFile("CALLINFO.BBS", CallinfoLines());
  ReadCallinfoBbs(session());
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "4"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(connectSpeed, "9600"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(graphicsText, "COLOR"),
                             LINTEL_FIELD(ansiGraphics, "-1"),
                             LINTEL_FIELD(password, "SECRET"),
                             LINTEL_FIELD(userRecordNumber, "17"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(minutesUsed, "5"),
                             LINTEL_FIELD(callInfoLine10, "10:00"),
                             LINTEL_FIELD(callInfoLine11, "09:05 12-24-93"),
                             LINTEL_FIELD(logonTimeText, "09:05"),
                             LINTEL_FIELD(logonMinute, "545"),
                             LINTEL_FIELD(conferenceList, "1,2,3"),
                             LINTEL_FIELD(filesDownloadedToday, "2"),
                             LINTEL_FIELD(maxDailyDownloadK, "1024"),
                             LINTEL_FIELD(dailyDownloadK, "100"),
                             LINTEL_FIELD(callInfoLine16, "0"),
                             LINTEL_FIELD(homePhone, "217-555-1212"),
                             LINTEL_FIELD(callInfoLine18, "12/24/93 18:30"),
                             LINTEL_FIELD(lastDateOn, "12-24-93"),
                             LINTEL_FIELD(expertMode, "N"),
                             LINTEL_FIELD(defaultProtocol, "Z"),
                             LINTEL_FIELD(lastNewFilesDate, "12/20/93"),
                             LINTEL_FIELD(timesOn, "42"),
                             LINTEL_FIELD(pageLength, "24"),
                             LINTEL_FIELD(callInfoLine24, "Y"),
                             LINTEL_FIELD(totalUploads, "5"),
                             LINTEL_FIELD(totalDownloads, "12"),
                             LINTEL_FIELD(callInfoLine27, "8N1"),
                             LINTEL_FIELD(callInfoLine28, "REMOTE"),
                             LINTEL_FIELD(commPortText, "COM2"),
                             LINTEL_FIELD(commPort, "2"),
                             LINTEL_FIELD(localMode, "0"),
                             LINTEL_FIELD(birthDate, "01/15/60"),
                             LINTEL_FIELD(portSpeed, "19200"),
                             LINTEL_FIELD(callInfoLine32, "x32"),
                             LINTEL_FIELD(callInfoLine33, "MNP/V42bis"),
                             LINTEL_FIELD(errorCorrected, "-1"),
                             LINTEL_FIELD(callInfoLine34, "x34"),
                             LINTEL_FIELD(nodeNumber, "3"),
                             LINTEL_FIELD(callInfoLine36, "x36"),
                             LINTEL_FIELD(displayOn, "-1"),
                         });
}

// The speed line holds either a code or the speed itself. Codes 0 to 5 are looked up, and other
// text is taken over as it stands, so an unknown code 6 ends up as the speed "6" and not as an
// error.
TEST_F(TextReadersTest, CallinfoBbsSpeedCodes) {
  struct Case {
    const char* code;
    const char* speed;
    int16_t localMode;
  };
  // The codes do not follow the order of the speeds: 0 stands for 2400, while 1 and 2 are the
  // slower 300 and 1200. Code 5 is no speed at all but a local session.
  for (Case c : {Case{"0", "2400", 0}, Case{"1", "300", 0}, Case{"2", "1200", 0},
                 Case{"3", "9600", 0}, Case{"4", "19200", 0}, Case{"5", "LOCAL", 1},
                 Case{"6", "6", 0}, Case{"14400", "14400", 0}}) {
    SCOPED_TRACE(c.code);
    // Code 5 sets localMode to 1. Without the reset that value could leak into the two remote
    // cases after it.
    record() = SessionRecord{};
    PutDropFile("CALLINFO.BBS", With(CallinfoLines(), 2, c.code));
    ReadCallinfoBbs(session());
    EXPECT_EQ(record().connectSpeed, c.speed);
    EXPECT_EQ(record().localMode, c.localMode);
  }
}

TEST_F(TextReadersTest, CallinfoBbsLocalFromLine28OrThePort) {
  for (auto lines : {With(CallinfoLines(), 28, "local"), With(CallinfoLines(), 29, "COM0"),
                     With(CallinfoLines(), 29, "COM16")}) {
    // With the fresh record, each variant has to reach LOCAL and localMode 1 by itself.
    record() = SessionRecord{};
    PutDropFile("CALLINFO.BBS", lines);
    ReadCallinfoBbs(session());
    EXPECT_EQ(record().connectSpeed, "LOCAL");
    EXPECT_EQ(record().localMode, 1);
  }
}

TEST_F(TextReadersTest, CallinfoBbsOfThirtyLinesLeavesTheLaterFieldsAlone) {
  std::vector<std::string> lines = CallinfoLines();
  lines.resize(30);
  PutDropFile("CALLINFO.BBS", lines);
  ReadCallinfoBbs(session());
  EXPECT_EQ(record().nodeNumber, 1);
  EXPECT_EQ(record().portSpeed, "");
  EXPECT_EQ(record().errorCorrected, 0);
  EXPECT_EQ(record().callInfoLine33, "");
}

// A node below 1 is raised to 1 instead of being reported, so -4 never reaches the record.
TEST_F(TextReadersTest, CallinfoBbsNodeBelowOneIsOne) {
  PutDropFile("CALLINFO.BBS", With(CallinfoLines(), 35, "-4"));
  ReadCallinfoBbs(session());
  EXPECT_EQ(record().nodeNumber, 1);
}

// The file has no logon time, so the clock supplies it: 09:05 and 9 * 60 + 5 = 545. The speed is
// the part of "2400 BAUD,N,8,1" before the first blank, and it goes into connectSpeed and
// portSpeed alike. userName is joined from the first and last name.
TEST_F(TextReadersTest, DorinfoDefFillsEveryField) {
  t_.io.clock.SetTimeOfDay(9, 5, 30);
  PutDropFile("DORINFO1.DEF", DorinfoLines());
  ReadDorinfoDef(session());
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "6"),
                             LINTEL_FIELD(bbsName, "THE LINTEL BBS"),
                             LINTEL_FIELD(sysopFirstNameDi, "SYSOP"),
                             LINTEL_FIELD(sysopLastNameDi, "NAME"),
                             LINTEL_FIELD(commPortText, "COM1"),
                             LINTEL_FIELD(commPort, "1"),
                             LINTEL_FIELD(localMode, "0"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(dorInfoBaudLine, "2400 BAUD,N,8,1"),
                             LINTEL_FIELD(connectSpeed, "2400"),
                             LINTEL_FIELD(portSpeed, "2400"),
                             LINTEL_FIELD(doorSysLine40, "0"),
                             LINTEL_FIELD(firstName, "JOHN"),
                             LINTEL_FIELD(lastName, "DOE"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(graphicsText, "1"),
                             LINTEL_FIELD(ansiGraphics, "-1"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(trailingLine, ""),
                             LINTEL_FIELD(nodeNumber, "1"),
                             LINTEL_FIELD(displayOn, "-1"),
                             LINTEL_FIELD(logonTimeText, "09:05"),
                             LINTEL_FIELD(logonMinute, "545"),
                             LINTEL_FIELD(timesOn, "1"),
                             LINTEL_FIELD(lastDateOn, "01-01-80"),
                         });
}

// The content is the same in each pass and the reader gets no name as an argument, so the node can
// come just from the file set up for the session. Digits 1 to 9 are the node; a letter or 0 in
// that place gives node 1.
TEST_F(TextReadersTest, DorinfoDefNodeComesFromTheFileName) {
  struct Case {
    const char* name;
    int16_t node;
  };
  // The two fallback names come after node 9 and the record is not reset, so they pass because the
  // reader writes 1 and does not merely keep what it finds.
  for (Case c : {Case{"DORINFO1.DEF", 1}, Case{"DORINFO2.DEF", 2}, Case{"DORINFO9.DEF", 9},
                 Case{"DORINFOA.DEF", 1}, Case{"DORINFO0.DEF", 1}}) {
    SCOPED_TRACE(c.name);
    PutDropFile(c.name, DorinfoLines());
    ReadDorinfoDef(session());
    EXPECT_EQ(record().nodeNumber, c.node);
  }
}

// Port 0 makes the session local and the caller the sysop, whatever name the file gives, and both
// speed fields become LOCAL. The node still follows the file name, here 2.
TEST_F(TextReadersTest, DorinfoDefPortZeroIsTheSysopAtTheKeyboard) {
  PutDropFile("DORINFO2.DEF", With(DorinfoLines(), 4, "COM0"));
  ReadDorinfoDef(session());
  ExpectFields(record(), {
                             LINTEL_FIELD(localMode, "1"),
                             LINTEL_FIELD(commPort, "0"),
                             LINTEL_FIELD(isSysop, "1"),
                             LINTEL_FIELD(connectSpeed, "LOCAL"),
                             LINTEL_FIELD(portSpeed, "LOCAL"),
                             LINTEL_FIELD(nodeNumber, "2"),
                         });
}

// The speed is what stands before the first blank, so "2400" with no blank gives an empty text and
// not 2400. The session stays remote on port 1: an empty connectSpeed does not mean local.
TEST_F(TextReadersTest, DorinfoDefSpeedWithoutABlankStaysEmpty) {
  PutDropFile("DORINFO1.DEF", With(DorinfoLines(), 5, "2400"));
  ReadDorinfoDef(session());
  EXPECT_EQ(record().connectSpeed, "");
  EXPECT_EQ(record().localMode, 0);
  EXPECT_EQ(record().commPort, 1);
}

// Graphics are on unless the line is a zero, with or without blanks before it. An empty line
// therefore counts as yes, the opposite of DOOR.SYS, where an empty graphics line means no.
TEST_F(TextReadersTest, DorinfoDefGraphicsZeroIsTheOnlyNo) {
  struct Case {
    const char* line;
    int16_t ansi;
  };
  for (Case c : {Case{"0", 0}, Case{"  0", 0}, Case{"1", -1}, Case{"2", -1}, Case{"", -1}}) {
    SCOPED_TRACE(c.line);
    PutDropFile("DORINFO1.DEF", With(DorinfoLines(), 10, c.line));
    ReadDorinfoDef(session());
    EXPECT_EQ(record().ansiGraphics, c.ansi);
  }
}

// The twelve usual lines leave trailingLine empty. One more line is kept as text there and is not
// treated as an error.
TEST_F(TextReadersTest, DorinfoDefKeepsAThirteenthLine) {
  std::vector<std::string> lines = DorinfoLines();
  lines.push_back("-1");
  PutDropFile("DORINFO1.DEF", lines);
  ReadDorinfoDef(session());
  EXPECT_EQ(record().trailingLine, "-1");
}

// Text and minute of the logon have different sources. 45310 seconds are 12 hours and 2110
// seconds, which is 35 minutes and a rest, so the text is 12:35; the minute is 12 * 60 + 40 = 760.
// Do not derive one from the other. lastDateOn is the clock's date, 3 January 1994.
TEST_F(TextReadersTest, SfdoorsDatFillsEveryField) {
  t_.io.clock.SetWallTime({1994, 1, 3, 12, 40, 0});
  // Both flags start at 0, so the -1 expected below must have been set by the TRUE line in the
  // file.
  record().ansiDetected = 0;
  record().ansiGraphics = 0;
  PutDropFile("SFDOORS.DAT", SfdoorsLines());
  ReadSfdoorsDat(session());
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "7"),
                             LINTEL_FIELD(displayOn, "-1"),
                             LINTEL_FIELD(lastDateOn, "01-03-94"),
                             LINTEL_FIELD(timesOn, "1"),
                             LINTEL_FIELD(userRecordNumber, "17"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(password, "SECRET"),
                             LINTEL_FIELD(firstName, "JOHN"),
                             LINTEL_FIELD(connectSpeed, "14400"),
                             LINTEL_FIELD(commPort, "2"),
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(sfDoorsLine8, "1234"),
                             LINTEL_FIELD(sfDoorsLine9, "C:\\SF\\"),
                             LINTEL_FIELD(sfDoorsAnsiText, "TRUE"),
                             LINTEL_FIELD(ansiDetected, "-1"),
                             LINTEL_FIELD(ansiGraphics, "-1"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(totalUploads, "5"),
                             LINTEL_FIELD(totalDownloads, "12"),
                             LINTEL_FIELD(timeLimit, "90"),
                             LINTEL_FIELD(sfDoorsLogonSeconds, "45310"),
                             LINTEL_FIELD(logonTimeText, "12:35"),
                             LINTEL_FIELD(logonMinute, "760"),  // the clock's 12:40
                             LINTEL_FIELD(sfDoorsLine16, "1800"),
                             LINTEL_FIELD(sfDoorsLine17, "FALSE"),
                             LINTEL_FIELD(sfDoorsLine18, "x18"),
                             LINTEL_FIELD(sfDoorsLine19, "x19"),
                             LINTEL_FIELD(sfDoorsLine20, "x20"),
                             LINTEL_FIELD(errorCorrected, "1"),
                             LINTEL_FIELD(sfDoorsLine22, "x22"),
                             LINTEL_FIELD(sfDoorsLine23, "x23"),
                             LINTEL_FIELD(nodeNumber, "3"),
                             LINTEL_FIELD(sfDoorsLine25, "0"),
                             LINTEL_FIELD(filesDownloadedToday, "2"),
                             LINTEL_FIELD(maxDailyDownloadK, "1024"),
                             LINTEL_FIELD(dailyDownloadK, "100"),
                             LINTEL_FIELD(totalUploadK, "512"),
                             LINTEL_FIELD(totalDownloadK, "2048"),
                             LINTEL_FIELD(homePhone, "217-555-1212"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(trailingLine, ""),
                         });
}

// Text that is not a number is handled like a speed of 0, so an empty or garbled line ends as a
// local session and not as an error.
TEST_F(TextReadersTest, SfdoorsDatSpeedZeroOrNoNumberIsLocal) {
  for (const char* speed : {"0", "LOCAL", "abc", ""}) {
    SCOPED_TRACE(speed);
    PutDropFile("SFDOORS.DAT", With(SfdoorsLines(), 5, speed));
    ReadSfdoorsDat(session());
    EXPECT_EQ(record().connectSpeed, "LOCAL");
  }
}

// Seconds since midnight are split into hours and minutes and the rest is dropped. 32700 is 9 *
// 3600 + 300, which gives "9:5" without padding, so this text can be shorter than the 09:05 form
// of the other readers and must not be cut at fixed positions.
TEST_F(TextReadersTest, SfdoorsDatLogonSecondsGiveHoursAndMinutesWithoutZeros) {
  struct Case {
    const char* seconds;
    const char* text;
  };
  // 0 and 86399 are the first and last second of a day; the last one still gives 23:59 because the
  // 59 seconds over are not rounded up.
  for (Case c :
       {Case{"45240", "12:34"}, Case{"32700", "9:5"}, Case{"0", "0:0"}, Case{"86399", "23:59"}}) {
    SCOPED_TRACE(c.seconds);
    PutDropFile("SFDOORS.DAT", With(SfdoorsLines(), 15, c.seconds));
    ReadSfdoorsDat(session());
    EXPECT_EQ(record().logonTimeText, c.text);
  }
}

TEST_F(TextReadersTest, SfdoorsDatFlagsOtherThanTrueLeaveTheFieldsAlone) {
  // The zeros are a known starting point. As FALSE does not write these fields, the checks after
  // the first read see exactly what is set here.
  record().ansiDetected = 0;
  record().ansiGraphics = 0;
  record().errorCorrected = 0;
  PutDropFile("SFDOORS.DAT", With(With(SfdoorsLines(), 10, "FALSE"), 21, "FALSE"));
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().ansiDetected, 0);
  EXPECT_EQ(record().ansiGraphics, 0);
  EXPECT_EQ(record().errorCorrected, 0);
  // The fields are still 0 from the first read, so the values checked next come from this file.
  // Yes is -1 for ansiDetected but 1 for errorCorrected.
  PutDropFile("SFDOORS.DAT", With(With(SfdoorsLines(), 10, "true"), 21, "True"));
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().ansiDetected, -1);
  EXPECT_EQ(record().errorCorrected, 1);
}

// The file normally has 32 lines and leaves trailingLine empty; a further line is stored there
// unchanged.
TEST_F(TextReadersTest, SfdoorsDatKeepsAThirtyThirdLine) {
  std::vector<std::string> lines = SfdoorsLines();
  lines.push_back("EXTRA");
  PutDropFile("SFDOORS.DAT", lines);
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().trailingLine, "EXTRA");
}

// GTUSER.BBS is a single line of fields separated by blanks, so its tests pass the whole text
// instead of swapping lines in a list.
class GtuserTest : public TextReadersTest {
 protected:
  // The line end is added here, so an empty argument still writes a file with one empty line
  // rather than a file of no bytes.
  void Read(const std::string& line) {
    PutDropFile("GTUSER.BBS", line + "\r\n");
    ReadGtuserBbs(session());
  }
};

// The shorter of the two times counts, less the minutes since logon: 45 of 60 and 45, minus 20
// from 10:00 to 10:20, leaves 25. "2400,14400" is split at the comma into port speed and connect
// speed, and SY marks the sysop.
TEST_F(GtuserTest, CutsTheLineIntoItsFields) {
  // The line has no port and no node, so the values set here must come through the read untouched.
  // ansiGraphics starts at 0 so that the word ANSI has something to change.
  record().ansiGraphics = 0;
  record().commPort = 2;
  record().nodeNumber = 4;
  t_.io.clock.SetTimeOfDay(10, 20, 0);
  Read("A JOHN DOE SY 2400,14400 ANSI 01-15-94 60 45 X 10:00");
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "9"),
                             LINTEL_FIELD(securityLevel, "52"),
                             LINTEL_FIELD(firstName, "JOHN"),
                             LINTEL_FIELD(lastName, "DOE"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(isSysop, "1"),
                             LINTEL_FIELD(portSpeed, "2400"),
                             LINTEL_FIELD(connectSpeed, "14400"),
                             LINTEL_FIELD(localMode, "0"),
                             LINTEL_FIELD(ansiGraphics, "-1"),
                             LINTEL_FIELD(lastDateOn, "01-15-94"),
                             LINTEL_FIELD(logonTimeText, "10:00"),
                             LINTEL_FIELD(logonMinute, "600"),
                             LINTEL_FIELD(minutesAtStart, "25"),  // 45, less 20 spent
                             LINTEL_FIELD(displayOn, "-1"),
                             LINTEL_FIELD(commPort, "2"),  // from the configuration
                             LINTEL_FIELD(nodeNumber, "4"),
                         });
}

// Levels fall as the character rises within its group: 52 down to 27 for A to Z, 26 down to 1 for
// a to z, and 62 down to 53 for 0 to 9. 'Z' is 25 places after 'A', so 52 - 25 = 27. Other
// characters give 63, the highest level.
TEST_F(GtuserTest, SecurityLevelFromTheFirstCharacter) {
  struct Case {
    char letter;
    int32_t level;
  };
  for (Case c : {Case{'A', 52}, Case{'Z', 27}, Case{'a', 26}, Case{'z', 1}, Case{'0', 62},
                 Case{'9', 53}, Case{'#', 63}, Case{'~', 63}}) {
    SCOPED_TRACE(c.letter);
    // The X after the letter shows that the first character alone decides, even when the first
    // word is longer.
    Read(std::string(1, c.letter) + "X JOHN DOE XX 2400 ANSI 01-15-94 60 45 X 10:00");
    EXPECT_EQ(record().securityLevel, c.level);
  }
}

// Now the first time is the shorter one: 30 minus the 20 minutes since 10:00 leaves 10. The mark
// XX instead of SY gives no sysop.
TEST_F(GtuserTest, TheShorterTimeLessTheMinutesSpent) {
  t_.io.clock.SetTimeOfDay(10, 20, 0);
  Read("A JOHN DOE XX 2400 ANSI 01-15-94 30 45 X 10:00");
  EXPECT_EQ(record().minutesAtStart, 10);
  EXPECT_EQ(record().isSysop, 0);
  // No correction across midnight: a logon at 23:50 read at 00:10 gains the day's minutes.
  t_.io.clock.SetTimeOfDay(0, 10, 0);
  Read("A JOHN DOE XX 2400 ANSI 01-15-94 30 45 X 23:50");
  // The minutes spent come out as 10 - 1430 = -1420, and taking that away from 30 gives 1450.
  EXPECT_EQ(record().minutesAtStart, 30 - (10 - (23 * 60 + 50)));
}

// A semicolon stands for a missing last name and is stored as one blank, so lastName is not empty.
// LOCAL in the speed field makes the session local.
TEST_F(GtuserTest, SemicolonLastNameAndLocalSpeed) {
  Read("A JOHN ; XX LOCAL,LOCAL NONE 01-15-94 60 45 X 10:00");
  EXPECT_EQ(record().lastName, " ");
  // Two blanks follow JOHN: the one that joins the names and the one that is the last name itself.
  EXPECT_EQ(record().userName, "JOHN  ");
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  EXPECT_EQ(record().localMode, 1);
}

// The sixth blank ends the word ANSI, and the blank after it fills the place of a leading zero in
// the date. Taking it for another separator would shift the times and the logon by one field. The
// stored date has lost that blank.
TEST_F(GtuserTest, TheCharacterAfterTheSixthBlankBelongsToTheDate) {
  Read("A JOHN DOE XX 2400 ANSI  1-15-94 60 45 X 10:00");
  EXPECT_EQ(record().lastDateOn, "1-15-94");
  // The test sets no clock, so the fixture's starting time of 10:11 applies: 611 - 600 = 11
  // minutes spent, and 45 - 11 = 34 are left.
  EXPECT_EQ(record().minutesAtStart, 45 - (10 * 60 + 11 - 600));
}

// Unlike a short DOOR.SYS, a line with fields missing is reported as an error and not filled up
// with empty values. The second text has nine words where a full line has eleven.
TEST_F(GtuserTest, EmptyOrShortLinesAreIllegalFunctionCalls) {
  for (const char* line : {"", "A JOHN DOE XX 2400 ANSI 01-15-94 60 10:00", "A", "AJOHNDOE"}) {
    SCOPED_TRACE(line);
    // A report left by the previous pass would otherwise still be there when this one is judged.
    // Removing a file that does not exist is no error, so the first pass can do it too.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    ExpectReported([&] { Read(line); }, platform::kIllegalFunctionCall,
                   platform::location::kGtuserFields);
  }
}

// Names are split at the first blank: "JANE Q SYSOP" gives JANE and "Q SYSOP", so the middle
// initial goes to the last name. The logon time comes from the clock, 9 * 60 + 5 = 545.
TEST_F(TextReadersTest, TribbsSysFillsEveryField) {
  t_.io.clock.SetTimeOfDay(9, 5, 0);
  // The reader sets ansiDetected to -1 but the table expects this 0 back, so here a detected ANSI
  // does not switch graphics on, as it does for SFDOORS.DAT.
  record().ansiGraphics = 0;
  PutDropFile("TRIBBS.SYS", TribbsLines());
  ReadTribbsSys(session());
  ExpectFields(record(), {
                             LINTEL_FIELD(dropFileKind, "10"),
                             LINTEL_FIELD(userRecordNumber, "17"),
                             LINTEL_FIELD(isSysop, "0"),
                             LINTEL_FIELD(userName, "JOHN DOE"),
                             LINTEL_FIELD(firstName, "JOHN"),
                             LINTEL_FIELD(password, "SECRET"),
                             LINTEL_FIELD(securityLevel, "110"),
                             LINTEL_FIELD(expertMode, "N"),
                             LINTEL_FIELD(ansiDetected, "-1"),
                             LINTEL_FIELD(ansiGraphics, "0"),
                             LINTEL_FIELD(minutesAtStart, "60"),
                             LINTEL_FIELD(homePhone, "217-555-1212"),
                             LINTEL_FIELD(userCity, "SPRINGFIELD, IL"),
                             LINTEL_FIELD(birthDate, "01/15/60"),
                             LINTEL_FIELD(nodeNumber, "3"),
                             LINTEL_FIELD(commPort, "2"),
                             LINTEL_FIELD(connectSpeed, "14400"),
                             LINTEL_FIELD(portSpeed, "19200"),
                             LINTEL_FIELD(triBbsLine15, "ZMODEM"),
                             LINTEL_FIELD(errorCorrected, "-1"),
                             LINTEL_FIELD(bbsName, "THE LINTEL BBS"),
                             LINTEL_FIELD(sysopFullName, "JANE Q SYSOP"),
                             LINTEL_FIELD(sysopFirstName, "JANE"),
                             LINTEL_FIELD(sysopLastName, "Q SYSOP"),
                             LINTEL_FIELD(displayOn, "-1"),
                             LINTEL_FIELD(logonTimeText, "09:05"),
                             LINTEL_FIELD(logonMinute, "545"),
                             LINTEL_FIELD(timesOn, "1"),
                             LINTEL_FIELD(lastDateOn, "01-01-80"),
                         });
}

TEST_F(TextReadersTest, TribbsSysSpeedsOfZeroAreLocal) {
  PutDropFile("TRIBBS.SYS", With(With(TribbsLines(), 13, "0"), 14, "0"));
  ReadTribbsSys(session());
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  EXPECT_EQ(record().portSpeed, "LOCAL");
}

// Without a blank there is nothing to split, so the parts are not written: firstName stays empty
// and the sysop's two name parts keep their earlier values. The full name is still stored whole.
TEST_F(TextReadersTest, TribbsSysOneWordNamesLeaveTheOtherFieldsAlone) {
  // These stand for names that were in the record before the read; they differ from the file's
  // SYSOP, so an overwrite would show.
  record().sysopFirstName = "FROM";
  record().sysopLastName = "CONFIG";
  PutDropFile("TRIBBS.SYS", With(With(TribbsLines(), 2, "JOHNNY"), 18, "SYSOP"));
  ReadTribbsSys(session());
  EXPECT_EQ(record().firstName, "");
  EXPECT_EQ(record().sysopFullName, "SYSOP");
  EXPECT_EQ(record().sysopFirstName, "FROM");
  EXPECT_EQ(record().sysopLastName, "CONFIG");
}

// Text is carried by length and not ended at a NUL byte, so a damaged name arrives complete and
// the lines around it are still read properly.
TEST_F(TextReadersTest, NulBytesAndGarbageAreKeptAsText) {
  PutDropFile("DOOR.SYS", std::string("COM1:\r\n2400\r\n", 13) +
                              testsupport::CrLfLines({"8", "1", "2400", "Y", "Y", "Y", "Y"}) +
                              std::string("JO\0HN\r\n", 7));
  ReadDoorSys(session());
  // The expected value needs its length as well; a plain literal would be compared as just "JO".
  EXPECT_EQ(record().userName, std::string("JO\0HN", 5));
  EXPECT_EQ(record().commPort, 1);
}

}  // namespace
}  // namespace getsys
