// DORINFOn.DEF read into the session record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_dorinfo_def.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// The clock is set to 09:05:30 because the logon time is taken from it here, without the seconds.
// The user name is the first and last name joined by a blank. The connect speed is the part of the
// speed line before its first blank, and the port speed repeats it.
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

TEST_F(TextReadersTest, DorinfoDefNodeComesFromTheFileName) {
  struct Case {
    const char* name;
    int16_t node;
  };
  // Only the character before the dot changes, and the contents stay the same, so the node can't
  // come from a line in the file. A letter and the digit 0 both give node 1.
  for (Case c : {Case{"DORINFO1.DEF", 1}, Case{"DORINFO2.DEF", 2}, Case{"DORINFO9.DEF", 9},
                 Case{"DORINFOA.DEF", 1}, Case{"DORINFO0.DEF", 1}}) {
    SCOPED_TRACE(c.name);
    PutDropFile(c.name, DorinfoLines());
    ReadDorinfoDef(session());
    EXPECT_EQ(record().nodeNumber, c.node);
  }
}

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

TEST_F(TextReadersTest, DorinfoDefSpeedWithoutABlankStaysEmpty) {
  // The blank after the number marks where the speed ends. Without it no speed is found, but the
  // session stays remote on port 1, so an empty connectSpeed doesn't mean local.
  PutDropFile("DORINFO1.DEF", With(DorinfoLines(), 5, "2400"));
  ReadDorinfoDef(session());
  EXPECT_EQ(record().connectSpeed, "");
  EXPECT_EQ(record().localMode, 0);
  EXPECT_EQ(record().commPort, 1);
}

TEST_F(TextReadersTest, DorinfoDefGraphicsZeroIsTheOnlyNo) {
  struct Case {
    const char* line;
    int16_t ansi;
  };
  // Leading blanks don't hide the zero, but an empty line counts as yes. Turning the line into a
  // number and testing for 0 would treat the two alike and break the last case.
  for (Case c : {Case{"0", 0}, Case{"  0", 0}, Case{"1", -1}, Case{"2", -1}, Case{"", -1}}) {
    SCOPED_TRACE(c.line);
    PutDropFile("DORINFO1.DEF", With(DorinfoLines(), 10, c.line));
    ReadDorinfoDef(session());
    EXPECT_EQ(record().ansiGraphics, c.ansi);
  }
}

TEST_F(TextReadersTest, DorinfoDefKeepsAThirteenthLine) {
  std::vector<std::string> lines = DorinfoLines();
  // The line is kept as text, exactly as it stands. In the full test above, which has no such
  // line, the field is empty.
  lines.push_back("-1");
  PutDropFile("DORINFO1.DEF", lines);
  ReadDorinfoDef(session());
  EXPECT_EQ(record().trailingLine, "-1");
}

}  // namespace
}  // namespace getsys
