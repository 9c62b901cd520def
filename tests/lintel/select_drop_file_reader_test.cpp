/*
 * Checks how the path in the session record picks a drop file reader, and what that reader leaves
 * in the record. A test writes a small drop file into the temporary directory, sets the path and
 * calls SelectDropFileReader with a callback that stands for reading the configuration. The reader
 * chosen shows in dropFileKind, which is set even when the read then fails. Two formats need more
 * than their own file: USERINFO.DAT takes the DOOR.SYS beside it first, and GTUSER.BBS takes port
 * and node from the configuration.
 */
#include "lintel/select_drop_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/drop_file_test_fixture.h"

namespace getsys {
namespace {

using lintel::SelectDropFileReader;

using testsupport::CrLfLines;

// Carries no port or node that the reader uses: with a callback that sets nothing, both end up as
// 1.
const char kGtuserLine[] = "A JOHN DOE XX 2400 ANSI 01-15-94 60 45 X 10:00\r\n";

class SelectDropFileReaderTest : public testsupport::DropFileTest {
 protected:
  void Select(std::string path) {
    record().dropFilePath = std::move(path);
    SelectDropFileReader(session(), [this] { ++configReads_; });
  }
  int configReads_ = 0;
};

TEST_F(SelectDropFileReaderTest, TheEndOfThePathChoosesTheReader) {
  struct Case {
    const char* file;
    std::string bytes;
    int16_t kind;
  };
  const Case cases[] = {
      {"DOOR.SYS", CrLfLines({"COM1:", "2400"}), kDoorSys},
      {"CALLINFO.BBS", CrLfLines({"JOHN DOE", "0"}), kCallinfoBbs},
      {"DORINFO1.DEF", CrLfLines({"BBS"}), kDorinfoDef},
      {"DORINFOA.DEF", CrLfLines({"BBS"}), kDorinfoDef},
      {"BBS\\NODE3\\DORINFO3.DEF", CrLfLines({"BBS"}), kDorinfoDef},
      {"DORINFO1.SYS", CrLfLines({"BBS"}), kDorinfoDef},  // DORINFO anywhere in the name
      {"SFDOORS.DAT", CrLfLines({"17", "JOHN DOE"}), kSfdoorsDat},
      {"GTUSER.BBS", kGtuserLine, kGtuserBbs},
      {"TRIBBS.SYS", CrLfLines({"17", "JOHN DOE"}), kTribbsSys},
      {"DOOR32.SYS", CrLfLines({"0", "0", "0", "BBS", "1", "JOHN DOE", "JD", "10", "60", "1", "1"}),
       kDoor32Sys},
      // DOOR.SYS is tested before DORINFO, so a DORINFO directory does not matter.
      {"DORINFO\\DOOR.SYS", CrLfLines({"COM1:", "2400"}), kDoorSys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Four cases in a row expect kDorinfoDef, so a kind left over from the case before would hide
    // a wrong choice.
    record() = SessionRecord{};
    std::string hostName = c.file;
    // The file is written under its host name while the door gets the DOS path:
    // BBS/NODE3/DORINFO3.DEF here is C:\BBS\NODE3\DORINFO3.DEF there.
    std::replace(hostName.begin(), hostName.end(), '\\', '/');
    dir_.WriteFile(hostName, c.bytes);
    Select(std::string("C:\\") + c.file);
    EXPECT_EQ(record().dropFileKind, c.kind);
    EXPECT_EQ(record().dropFilePath, std::string("C:\\") + c.file);
  }
  EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(SelectDropFileReaderTest, PcboardSysGoesToThePcboardReader) {
  // No such file is written, so the reader fails on opening it; the kind then tells which reader
  // was reached.
  ExpectReported([&] { Select("C:\\PCB\\PCBOARD.SYS"); }, platform::kFileNotFound, 50);
  EXPECT_EQ(record().dropFileKind, kPcboardSys);
}

TEST_F(SelectDropFileReaderTest, UsersSysGoesToTheUsersSysReader) {
  EXPECT_TRUE(EndsProgram([&] { Select("C:\\PCB\\USERS.SYS"); }));
  EXPECT_EQ(record().dropFileKind, kUsersSys);
}

TEST_F(SelectDropFileReaderTest, UserinfoDatReadsTheDoorSysBesideItFirst) {
  dir_.WriteFile("WC/DOOR.SYS", CrLfLines({"COM3:", "14400", "8", "2", "19200", "Y", "N", "N", "N",
                                           "John Doe", "SPRINGFIELD, IL"}));
  dir_.WriteFile("WC/USERINFO.DAT", CrLfLines({"JOHN DOE", "28800"}));
  Select("C:\\WC\\USERINFO.DAT");
  // Both files hold a speed, and 28800 rather than 14400 in the record shows that USERINFO.DAT is
  // read last and wins. Kind and path must name USERINFO.DAT again after the detour through
  // DOOR.SYS, while city, port and node remain from the latter.
  EXPECT_EQ(record().dropFileKind, kUserinfoDat);
  EXPECT_EQ(record().dropFilePath, "C:\\WC\\USERINFO.DAT");
  EXPECT_EQ(record().userName, "JOHN DOE");         // USERINFO.DAT line 1
  EXPECT_EQ(record().connectSpeed, "28800");        // USERINFO.DAT line 2
  EXPECT_EQ(record().userCity, "SPRINGFIELD, IL");  // DOOR.SYS line 11
  EXPECT_EQ(record().commPort, 3);                  // DOOR.SYS line 1
  EXPECT_EQ(record().nodeNumber, 2);
}

TEST_F(SelectDropFileReaderTest, UserinfoDatWithoutItsDoorSysIsReportedAtTheDoorSysLocation) {
  dir_.WriteFile("WC/USERINFO.DAT", CrLfLines({"JOHN DOE", "28800"}));
  ExpectReported([&] { Select("C:\\WC\\USERINFO.DAT"); }, platform::kFileNotFound,
                 platform::location::kDoorSysReader);
  // The kind is still that of the first step, because the program ends before USERINFO.DAT gets
  // its turn.
  EXPECT_EQ(record().dropFileKind, kDoorSys);
}

TEST_F(SelectDropFileReaderTest, GtuserBbsReadsTheConfigurationLinesFirst) {
  PutDropFile("GTUSER.BBS", kGtuserLine);
  bool readBefore = false;
  SelectDropFileReader(session(), [&] {
    // Looks at the record from inside the callback: neither kind nor name is set yet, so the
    // configuration comes before the drop file.
    readBefore = record().dropFileKind == kNoDropFile && record().userName.empty();
    record().commPortText = "3";
    record().commPort = 3;
    record().nodeNumber = 2;
  });
  EXPECT_TRUE(readBefore);
  EXPECT_EQ(record().dropFileKind, kGtuserBbs);
  EXPECT_EQ(record().userName, "JOHN DOE");
  EXPECT_EQ(record().commPort, 3);
  EXPECT_EQ(record().nodeNumber, 2);
}

TEST_F(SelectDropFileReaderTest, GtuserBbsPortAndNodeAreAtLeastOne) {
  PutDropFile("GTUSER.BBS", kGtuserLine);
  // A configuration of four lines sets neither; one with 0 and -3 sets both too low.
  SelectDropFileReader(session(), [] {});
  EXPECT_EQ(record().commPort, 1);
  EXPECT_EQ(record().nodeNumber, 1);
  // The callback overwrites the 1 and 1 of the first call, so the lower limit has to be applied
  // after it has run.
  SelectDropFileReader(session(), [&] {
    record().commPort = 0;
    record().nodeNumber = -3;
  });
  EXPECT_EQ(record().commPort, 1);
  EXPECT_EQ(record().nodeNumber, 1);
}

TEST_F(SelectDropFileReaderTest, AnUnknownNameShowsTheConfigurationErrorAndEnds) {
  // The path is compared as the start-up upper-cased it: a lower-case name is unknown.
  for (const char* path : {"C:\\BBS\\EXITINFO.BBS", "C:\\door.sys", "", "C:\\DOOR.SY"}) {
    SCOPED_TRACE(path);
    record() = SessionRecord{};
    t_.io.console.SetColour(7, 0);
    t_.io.console.ClearAll();
    // The message starts with a line end, so from row 5 its text begins on row 6. The colour set
    // above differs from the 0x0F expected below, which the message must therefore set itself.
    t_.io.console.SetCursor(5, 1);
    const int64_t before = t_.io.clock.MonotonicMs();
    EXPECT_TRUE(EndsProgram([&] { Select(path); }));
    const int64_t waited = t_.io.clock.MonotonicMs() - before;
    EXPECT_GE(waited, 2900);  // three PC seconds
    EXPECT_LE(waited, 3000);
    auto row = [&](int n) {
      std::string text = t_.io.console.RowText(n);
      // A blank row has no last non-blank: npos + 1 wraps to 0 and gives the empty string that row
      // 5 is compared with.
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), "Configuration error!  You must specify the path to one of the following:");
    EXPECT_EQ(row(7), "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,");
    EXPECT_EQ(row(8), "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS");
    EXPECT_EQ(t_.io.console.CellAt(6, 1).attribute, 0x0F);
    EXPECT_EQ(record().dropFileKind, kNoDropFile);
    EXPECT_EQ(configReads_, 0);
  }
  EXPECT_TRUE(ErrorLog().empty());
}

}  // namespace
}  // namespace getsys
