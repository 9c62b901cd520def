// TRIBBS.SYS read into the session record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_tribbs_sys.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// Puts a prepared TRIBBS.SYS in place, runs the reader on the session and compares the record it
// fills. The fixture's session and record are shared by the steps of a test, so whatever a test
// puts in the record must be set before the read. The first test covers a full file, and the
// others change single lines to cover speeds of zero and names of one word.
TEST_F(TextReadersTest, TribbsSysFillsEveryField) {
  // The file has no logon time here; the expected one comes from this clock. 9:05 gives the text
  // 09:05 and the minute 9 * 60 + 5 = 545, so the clock must be set before the read.
  t_.io.clock.SetTimeOfDay(9, 5, 0);
  // Starting from 0 keeps the two ANSI fields apart: the read must set ansiDetected to -1 and
  // still leave ansiGraphics at 0.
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

// A speed of 0 is stored as the word LOCAL, not as a number.
TEST_F(TextReadersTest, TribbsSysSpeedsOfZeroAreLocal) {
  // With counts lines from 1: 13 holds the connect speed and 14 the port speed, 14400 and 19200 in
  // the full file.
  PutDropFile("TRIBBS.SYS", With(With(TribbsLines(), 13, "0"), 14, "0"));
  ReadTribbsSys(session());
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  EXPECT_EQ(record().portSpeed, "LOCAL");
}

TEST_F(TextReadersTest, TribbsSysOneWordNamesLeaveTheOtherFieldsAlone) {
  // Values set beforehand show whether the read touches these fields; empty ones could not tell
  // "left alone" from "cleared".
  record().sysopFirstName = "FROM";
  record().sysopLastName = "CONFIG";
  // Neither name has a blank to split at. JANE Q SYSOP in the full file splits at its first blank,
  // into JANE and Q SYSOP.
  PutDropFile("TRIBBS.SYS", With(With(TribbsLines(), 2, "JOHNNY"), 18, "SYSOP"));
  ReadTribbsSys(session());
  EXPECT_EQ(record().firstName, "");
  // The full name is stored even when it cannot be split.
  EXPECT_EQ(record().sysopFullName, "SYSOP");
  EXPECT_EQ(record().sysopFirstName, "FROM");
  EXPECT_EQ(record().sysopLastName, "CONFIG");
}

}  // namespace
}  // namespace getsys
