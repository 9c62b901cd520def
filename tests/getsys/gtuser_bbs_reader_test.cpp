// GTUSER.BBS read into the session record.
#include <gtest/gtest.h>

#include <string>

#include "getsys/read_gtuser_bbs.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;

class GtuserTest : public TextReadersTest {
 protected:
  // Calls within one test replace the file but keep the session, so fields set by an earlier line
  // are still in the record when the next one is read.
  void Read(const std::string& line) {
    PutDropFile("GTUSER.BBS", line + "\r\n");
    ReadGtuserBbs(session());
  }
};

TEST_F(GtuserTest, CutsTheLineIntoItsFields) {
  // Starting from 0 shows that the word ANSI turns graphics on, while the port and node set here
  // must survive the read because the line does not carry them.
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

// Levels fall as the character rises within each range: 'A' to 'Z' give 52 to 27, 'a' to 'z' give
// 26 to 1, and '0' to '9' give 62 to 53. The other characters tried give 63. The "X" that follows
// the letter has no effect.
TEST_F(GtuserTest, SecurityLevelFromTheFirstCharacter) {
  struct Case {
    char letter;
    int32_t level;
  };
  for (Case c : {Case{'A', 52}, Case{'Z', 27}, Case{'a', 26}, Case{'z', 1}, Case{'0', 62},
                 Case{'9', 53}, Case{'#', 63}, Case{'~', 63}}) {
    SCOPED_TRACE(c.letter);
    Read(std::string(1, c.letter) + "X JOHN DOE XX 2400 ANSI 01-15-94 60 45 X 10:00");
    EXPECT_EQ(record().securityLevel, c.level);
  }
}

TEST_F(GtuserTest, TheShorterTimeLessTheMinutesSpent) {
  t_.io.clock.SetTimeOfDay(10, 20, 0);
  Read("A JOHN DOE XX 2400 ANSI 01-15-94 30 45 X 10:00");
  // The smaller of 30 and 45, less the 20 minutes from 10:00 to 10:20.
  EXPECT_EQ(record().minutesAtStart, 10);
  EXPECT_EQ(record().isSysop, 0);
  // No correction across midnight: a logon at 23:50 read at 00:10 gains the day's minutes.
  t_.io.clock.SetTimeOfDay(0, 10, 0);
  Read("A JOHN DOE XX 2400 ANSI 01-15-94 30 45 X 23:50");
  // 00:10 is minute 10 and 23:50 is minute 1430, so the time spent comes out as -1420 and the
  // result is 30 + 1420 = 1450.
  EXPECT_EQ(record().minutesAtStart, 30 - (10 - (23 * 60 + 50)));
}

TEST_F(GtuserTest, SemicolonLastNameAndLocalSpeed) {
  Read("A JOHN ; XX LOCAL,LOCAL NONE 01-15-94 60 45 X 10:00");
  EXPECT_EQ(record().lastName, " ");
  // The semicolon stands for a last name of one blank, which follows the blank that joins the two
  // names; hence two blanks at the end.
  EXPECT_EQ(record().userName, "JOHN  ");
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  EXPECT_EQ(record().localMode, 1);
}

TEST_F(GtuserTest, TheCharacterAfterTheSixthBlankBelongsToTheDate) {
  Read("A JOHN DOE XX 2400 ANSI  1-15-94 60 45 X 10:00");
  EXPECT_EQ(record().lastDateOn, "1-15-94");
  // No clock time is set in this test; the expected 45 - 11 = 34 relies on the test clock standing
  // at 10:11.
  EXPECT_EQ(record().minutesAtStart, 45 - (10 * 60 + 11 - 600));
}

TEST_F(GtuserTest, EmptyOrShortLinesAreIllegalFunctionCalls) {
  for (const char* line : {"", "A JOHN DOE XX 2400 ANSI 01-15-94 60 10:00", "A", "AJOHNDOE"}) {
    SCOPED_TRACE(line);
    // ExpectReported wants the log to hold exactly one line, so the line left by the previous case
    // has to go first.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    ExpectReported([&] { Read(line); }, platform::kIllegalFunctionCall,
                   platform::location::kGtuserFields);
  }
}

}  // namespace
}  // namespace getsys
