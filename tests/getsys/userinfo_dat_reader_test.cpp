// USERINFO.DAT read over the DOOR.SYS of its session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "getsys/read_userinfo_dat.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using testsupport::ExpectFields;
using namespace testsupport::fixtures;

// Reads a DOOR.SYS into the record and then a USERINFO.DAT on top of it, checking which values the
// second read replaces and which survive. Both reads work on the same record, so their order
// decides the result. A second test covers a caller whose speed is given as LOCAL.
TEST_F(TextReadersTest, UserinfoDatOverlaysTheDoorSysOfItsSession) {
  // This read has to come first: the port, security level and city expected at the end of the
  // table come from it, and USERINFO.DAT supplies none of them.
  ReadDoor(DoorSysLines());
  PutDropFile("USERINFO.DAT", UserinfoLines());
  ReadUserinfoDat(session());
  // One line can feed several fields. The text 09:15 12-24-93 is kept whole in callInfoLine11,
  // while its time also becomes logonTimeText and logonMinute, 9 * 60 + 15 = 555.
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

// A local speed changes the speed alone; it must not reset the port that DOOR.SYS gave.
TEST_F(TextReadersTest, UserinfoDatLocalSpeedKeepsTheDoorSysPort) {
  ReadDoor(DoorSysLines());
  PutDropFile("USERINFO.DAT", With(UserinfoLines(), 2, "LOCAL"));
  ReadUserinfoDat(session());
  EXPECT_EQ(record().connectSpeed, "LOCAL");
  // Still the 2 from DOOR.SYS, although the speed now says the call is local.
  EXPECT_EQ(record().commPort, 2);
}

}  // namespace
}  // namespace getsys
