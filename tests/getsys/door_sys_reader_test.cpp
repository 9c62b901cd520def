// DOOR.SYS read into the session record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_door_sys.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// The clock is set to 09:30 but the expected logon time is 09:05, which shows that a time in the
// file wins over the clock. It gives minute 9 * 60 + 5 = 545. lastDateOn is expected with dashes,
// while the other dates keep their slashes. errorCorrected is 1 for yes here, unlike the -1 of
// displayOn and pageBell and unlike the -1 that the CALLINFO.BBS reader stores.
TEST_F(TextReadersTest, DoorSysFillsEveryField) {
  t_.io.clock.SetTimeOfDay(9, 30, 0);
  ReadDoor(DoorSysLines());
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

// The word is accepted in any mix of cases and is replaced by COM0: in the record, so later code
// finds a port text in its usual form.
TEST_F(TextReadersTest, DoorSysLocalInAnyCaseIsPortZeroWhateverLineTwoSays) {
  for (const char* local : {"LOCAL", "local", "Local"}) {
    SCOPED_TRACE(local);
    // Without a fresh record, the second and third spellings could pass on values left by the
    // first.
    record() = SessionRecord{};
    ReadDoor(With(DoorSysLines(), 1, local));
    // The speed line is still stored as it came, 14400, in doorSysBaudText. Only connectSpeed
    // changes to LOCAL, so the two fields may disagree in a local session.
    ExpectFields(record(), {
                               LINTEL_FIELD(commPortText, "COM0:"),
                               LINTEL_FIELD(commPort, "0"),
                               LINTEL_FIELD(localMode, "1"),
                               LINTEL_FIELD(connectSpeed, "LOCAL"),
                               LINTEL_FIELD(doorSysBaudText, "14400"),
                           });
  }
}

TEST_F(TextReadersTest, DoorSysPortTextsOutsideOneToFifteenAreLocal) {
  struct Case {
    const char* port;
    int16_t commPort;
    int16_t localMode;
  };
  // 15 is the highest port that counts as remote. COM16 isn't cut down to 1 or 15: it becomes port
  // 0 and a local session, just as COM0: does.
  for (Case c :
       {Case{"COM3:", 3, 0}, Case{"COM15:", 15, 0}, Case{"COM16", 0, 1}, Case{"COM0:", 0, 1}}) {
    SCOPED_TRACE(c.port);
    record() = SessionRecord{};
    ReadDoor(With(DoorSysLines(), 1, c.port));
    EXPECT_EQ(record().commPort, c.commPort);
    EXPECT_EQ(record().localMode, c.localMode);
    // The speed follows the local flag: the file's 14400 is kept only for a remote port.
    EXPECT_EQ(record().connectSpeed, c.localMode ? "LOCAL" : "14400");
  }
}

TEST_F(TextReadersTest, DoorSysGraphicsAndYesFlags) {
  struct Case {
    const char* graphics;
    const char* stored;
    int16_t ansi;
  };
  // The text is stored in upper case, and GR and RIP both mean ANSI. Other values, including an
  // empty line, mean none but are still stored.
  for (Case c : {Case{"gr", "GR", -1}, Case{"RIP", "RIP", -1}, Case{"rip", "RIP", -1},
                 Case{"NG", "NG", 0}, Case{"7E", "7E", 0}, Case{"", "", 0}}) {
    SCOPED_TRACE(c.graphics);
    // The record isn't reset between these cases, so the reader itself has to write the flag each
    // time: the -1 from "rip" must become 0 again for "NG".
    ReadDoor(With(DoorSysLines(), 20, c.graphics));
    EXPECT_EQ(record().graphicsText, c.stored);
    EXPECT_EQ(record().ansiGraphics, c.ansi);
  }
  // Only an upper-case Y is yes.
  ReadDoor(With(With(DoorSysLines(), 6, "y"), 38, "y"));
  EXPECT_EQ(record().displayOn, 0);
  EXPECT_EQ(record().errorCorrected, 0);
}

TEST_F(TextReadersTest, DoorSysRecordNumberOneIsTheSysop) {
  ReadDoor(With(DoorSysLines(), 26, "1"));
  EXPECT_EQ(record().isSysop, 1);
}

TEST_F(TextReadersTest, DoorSysEmptyDateGivesTwoDashes) {
  // The date is put together from its parts with dashes between them, so an empty line leaves only
  // the two separators. Code that tests for a missing date must look for "--", not for an empty
  // string.
  ReadDoor(With(DoorSysLines(), 17, ""));
  EXPECT_EQ(record().lastDateOn, "--");
}

TEST_F(TextReadersTest, DoorSysWithoutLogonTimeTakesTheClock) {
  t_.io.clock.SetTimeOfDay(21, 7, 45);
  ReadDoor(With(DoorSysLines(), 44, ""));
  EXPECT_EQ(record().logonTimeText, "21:07");
  EXPECT_EQ(record().logonMinute, 21 * 60 + 7);
}

TEST_F(TextReadersTest, DoorSysOfTwentyLinesLeavesTheRestEmpty) {
  std::vector<std::string> lines = DoorSysLines();
  // Twenty lines end with the graphics line, so the page length and all that follows it are
  // missing.
  lines.resize(20);
  // The logon time is among the missing lines, so it comes from the clock again: 10 * 60 + 11 =
  // 611. The remaining fields checked here stay zero or empty.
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

TEST_F(TextReadersTest, DoorSysNumberTooLargeForItsFieldIsOverflow) {
  // The line names the file the number came from.
  ExpectReported([&] { ReadDoor(With(DoorSysLines(), 19, "40000")); }, platform::kOverflow,
                 platform::location::kDoorSysReader, dir_.PathOf("DOOR.SYS").string());
}

}  // namespace
}  // namespace getsys
