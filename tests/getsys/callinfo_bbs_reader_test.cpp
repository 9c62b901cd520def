// CALLINFO.BBS read into the session record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_callinfo_bbs.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// Several fields are derived rather than copied: the logon time 09:05 also gives minute 9 * 60 + 5
// = 545, and COM2 also gives port 2. The yes values differ by field and are checked exactly:
// ansiGraphics, displayOn and errorCorrected use -1 here, while localMode uses 1 in the tests
// below.
TEST_F(TextReadersTest, CallinfoBbsFillsEveryField) {
  // The reader receives only the session, so the drop file has to be in place before the call.
  PutDropFile("CALLINFO.BBS", CallinfoLines());
  ReadCallinfoBbs(session());
  // Expected values are written as text for numeric fields too, which lets one table hold both
  // kinds.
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

TEST_F(TextReadersTest, CallinfoBbsSpeedCodes) {
  struct Case {
    const char* code;
    const char* speed;
    int16_t localMode;
  };
  // Code 5 is the only one here that makes the session local. 6 and 14400 aren't codes, so their
  // text is taken over as the speed itself.
  for (Case c : {Case{"0", "2400", 0}, Case{"1", "300", 0}, Case{"2", "1200", 0},
                 Case{"3", "9600", 0}, Case{"4", "19200", 0}, Case{"5", "LOCAL", 1},
                 Case{"6", "6", 0}, Case{"14400", "14400", 0}}) {
    SCOPED_TRACE(c.code);
    // A fresh record keeps a value left by the case before, such as the local flag of code 5, from
    // deciding the next check.
    record() = SessionRecord{};
    // With replaces a single line, counted from 1, so a changed result can only come from that
    // line.
    PutDropFile("CALLINFO.BBS", With(CallinfoLines(), 2, c.code));
    ReadCallinfoBbs(session());
    EXPECT_EQ(record().connectSpeed, c.speed);
    EXPECT_EQ(record().localMode, c.localMode);
  }
}

TEST_F(TextReadersTest, CallinfoBbsLocalFromLine28OrThePort) {
  for (auto lines : {With(CallinfoLines(), 28, "local"), With(CallinfoLines(), 29, "COM0"),
                     With(CallinfoLines(), 29, "COM16")}) {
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
  // The full file gives node 3, so 1 is what remains when no line supplies a number. The other
  // checks likewise expect empty or zero fields instead of an error about a short file.
  EXPECT_EQ(record().nodeNumber, 1);
  EXPECT_EQ(record().portSpeed, "");
  EXPECT_EQ(record().errorCorrected, 0);
  EXPECT_EQ(record().callInfoLine33, "");
}

TEST_F(TextReadersTest, CallinfoBbsNodeBelowOneIsOne) {
  // A negative number is raised to 1 rather than stored or made positive, so -4 doesn't become
  // node 4.
  PutDropFile("CALLINFO.BBS", With(CallinfoLines(), 35, "-4"));
  ReadCallinfoBbs(session());
  EXPECT_EQ(record().nodeNumber, 1);
}

}  // namespace
}  // namespace getsys
