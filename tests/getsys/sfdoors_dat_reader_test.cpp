// SFDOORS.DAT read into the session record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_sfdoors_dat.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// The tests write SFDOORS.DAT from the 32-line sample, often with single lines swapped by With,
// run ReadSfdoorsDat on the fixture's session and check the session record it fills. Most fields
// come straight from a line, but some are converted and a few come from the clock or are fixed by
// the reader. The file must be put in place before the read, and a test that reads twice keeps
// using the same record.
TEST_F(TextReadersTest, SfdoorsDatFillsEveryField) {
  t_.io.clock.SetWallTime({1994, 1, 3, 12, 40, 0});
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

TEST_F(TextReadersTest, SfdoorsDatSpeedZeroOrNoNumberIsLocal) {
  // Zero, words and an empty line all end as the text LOCAL, whereas the sample's 14400 is kept as
  // written.
  for (const char* speed : {"0", "LOCAL", "abc", ""}) {
    SCOPED_TRACE(speed);
    PutDropFile("SFDOORS.DAT", With(SfdoorsLines(), 5, speed));
    ReadSfdoorsDat(session());
    EXPECT_EQ(record().connectSpeed, "LOCAL");
  }
}

TEST_F(TextReadersTest, SfdoorsDatLogonSecondsGiveHoursAndMinutesWithoutZeros) {
  struct Case {
    const char* seconds;
    const char* text;
  };
  // Whole hours are seconds / 3600 and the rest gives whole minutes, neither padded: 32700 is 9
  // hours and 300 seconds, so "9:5" and not "09:05". 86399 is the last second of a day and still
  // gives 23:59, since seconds are cut off, not rounded.
  for (Case c :
       {Case{"45240", "12:34"}, Case{"32700", "9:5"}, Case{"0", "0:0"}, Case{"86399", "23:59"}}) {
    SCOPED_TRACE(c.seconds);
    PutDropFile("SFDOORS.DAT", With(SfdoorsLines(), 15, c.seconds));
    ReadSfdoorsDat(session());
    EXPECT_EQ(record().logonTimeText, c.text);
  }
}

TEST_F(TextReadersTest, SfdoorsDatFlagsOtherThanTrueLeaveTheFieldsAlone) {
  // Known starting values, so the -1 and 1 checked after the second read must come from that read.
  record().ansiDetected = 0;
  record().ansiGraphics = 0;
  record().errorCorrected = 0;
  PutDropFile("SFDOORS.DAT", With(With(SfdoorsLines(), 10, "FALSE"), 21, "FALSE"));
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().ansiDetected, 0);
  EXPECT_EQ(record().ansiGraphics, 0);
  EXPECT_EQ(record().errorCorrected, 0);
  // The second file goes into the same record and spells the flags in lower and mixed case, which
  // must count as TRUE too.
  PutDropFile("SFDOORS.DAT", With(With(SfdoorsLines(), 10, "true"), 21, "True"));
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().ansiDetected, -1);
  EXPECT_EQ(record().errorCorrected, 1);
}

TEST_F(TextReadersTest, SfdoorsDatKeepsAThirtyThirdLine) {
  std::vector<std::string> lines = SfdoorsLines();
  lines.push_back("EXTRA");
  PutDropFile("SFDOORS.DAT", lines);
  ReadSfdoorsDat(session());
  EXPECT_EQ(record().trailingLine, "EXTRA");
}

}  // namespace
}  // namespace getsys
