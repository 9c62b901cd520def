// Missing, damaged and hostile text drop files, read as the start-up reads them (checked
// first): each is read as the rules say or ends in a run-time error reported at its reader's
// location.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "getsys/read_callinfo_bbs.h"
#include "getsys/read_door_sys.h"
#include "getsys/read_dorinfo_def.h"
#include "getsys/read_gtuser_bbs.h"
#include "getsys/read_sfdoors_dat.h"
#include "getsys/read_tribbs_sys.h"
#include "getsys/read_userinfo_dat.h"
#include "lintel/read_drop_file.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/text_drop_file_fixtures.h"
#include "tests/getsys/text_readers_fixture.h"

namespace getsys {
namespace {

using namespace testsupport::fixtures;

// Cases run through RunDropFileReader, so the check made before a reader and the run-time error
// report made after it are tested along with the parsing.
class TextReaderErrorsTest : public TextReadersTest {
 protected:
  // The kText check is the same for each reader, and the location handed in is the one a failure
  // should be reported at. A case that calls a reader directly skips this check.
  void KitRead(void (*reader)(Session&), int16_t location) {
    lintel::RunDropFileReader(session(), reader, lintel::DropFileCheck::kText, location);
  }
};

TEST_F(TextReaderErrorsTest, MissingDropFilesAreReportedAtTheirReadersLocation) {
  struct Case {
    const char* name;
    void (*reader)(Session&);
    int16_t location;
  };
  // Each row ties a reader to its file name and to the location its errors should carry. No drop
  // file is created, so the expected result is kFileNotFound throughout, and just the location
  // tells one reader's failure from another's.
  for (Case c : {Case{"DOOR.SYS", ReadDoorSys, platform::location::kDoorSysReader},
                 Case{"USERINFO.DAT", ReadUserinfoDat, platform::location::kUserinfoDatReader},
                 Case{"CALLINFO.BBS", ReadCallinfoBbs, platform::location::kCallinfoBbsReader},
                 Case{"DORINFO1.DEF", ReadDorinfoDef, platform::location::kDorinfoDefReader},
                 Case{"SFDOORS.DAT", ReadSfdoorsDat, platform::location::kSfdoorsDatReader},
                 Case{"GTUSER.BBS", ReadGtuserBbs, platform::location::kGtuserBbsReader},
                 Case{"TRIBBS.SYS", ReadTribbsSys, platform::location::kTribbsSysReader}}) {
    SCOPED_TRACE(c.name);
    // A report left by the previous case would satisfy the next one, so it is deleted first.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    record().dropFilePath = std::string("C:\\") + c.name;
    ExpectReported([&] { KitRead(c.reader, c.location); }, platform::kFileNotFound, c.location);
  }
}

// Damaged or hostile drop files: each is read as the rules say or ends in a reported
// run-time error; none crashes and nothing is written.
std::string Garbage(size_t size) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(1994);
  std::string bytes;
  // The loop runs on the bytes kept, not on the bytes drawn, so skipped digits and Ctrl-Z do not
  // shorten the result: Garbage(4000) is exactly 4000 bytes long.
  while (bytes.size() < size) {
    auto byte = static_cast<char>(random() % 256);
    // No digits and no Ctrl-Z, so what is read does not depend on where they fall.
    if ((byte >= '0' && byte <= '9') || byte == 26) continue;
    bytes += byte;
  }
  return bytes;
}

TEST_F(TextReaderErrorsTest, BadInputIsReadByTheRulesOrReported) {
  struct Case {
    const char* what;
    const char* name;
    void (*reader)(Session&);
    std::string bytes;
    int16_t code;  // 0: read without error
    // Passed to KitRead in every case, but compared just when code is not 0, so rows that read
    // cleanly put 0 here.
    int16_t location;
  };
  // The cases use this line with CR LF after it, as a second line, and with no line end at all.
  // The three expect kOutOfStringSpace, so the length alone decides.
  const std::string longLine(40000, 'x');
  const Case cases[] = {
      {"binary garbage", "DOOR.SYS", ReadDoorSys, Garbage(4000), platform::kFileNotFound,
       platform::location::kDoorSysReader},
      {"binary garbage", "CALLINFO.BBS", ReadCallinfoBbs, Garbage(4000), platform::kFileNotFound,
       platform::location::kCallinfoBbsReader},
      {"binary garbage", "SFDOORS.DAT", ReadSfdoorsDat, Garbage(4000), platform::kFileNotFound,
       platform::location::kSfdoorsDatReader},
      {"binary garbage", "TRIBBS.SYS", ReadTribbsSys, Garbage(4000), platform::kFileNotFound,
       platform::location::kTribbsSysReader},
      {"binary garbage", "DORINFO1.DEF", ReadDorinfoDef, Garbage(4000), platform::kFileNotFound,
       platform::location::kDorinfoDefReader},
      {"40,000-byte line", "DOOR.SYS", ReadDoorSys, longLine + "\r\n", platform::kOutOfStringSpace,
       platform::location::kDoorSysReader},
      {"40,000-byte line", "DORINFO1.DEF", ReadDorinfoDef, "BBS\r\n" + longLine,
       platform::kOutOfStringSpace, platform::location::kDorinfoDefReader},
      {"40,000-byte line", "GTUSER.BBS", ReadGtuserBbs, longLine, platform::kOutOfStringSpace,
       platform::location::kGtuserBbsReader},
      {"no line ends", "DOOR.SYS", ReadDoorSys, "COM1: 2400 8 1 2400 Y Y Y Y JOHN DOE", 0, 0},
      {"no line ends", "TRIBBS.SYS", ReadTribbsSys, "17 JOHN DOE SECRET 110", 0, 0},
      {"NUL bytes", "DOOR.SYS", ReadDoorSys, std::string("COM1:\r\n\0\0\0\r\n8\0\r\n", 16), 0, 0},
      {"NUL bytes", "GTUSER.BBS", ReadGtuserBbs, std::string("\0\0\0\0\0\0\0\0\0\0\0\0", 12),
       platform::kFileNotFound, platform::location::kGtuserBbsReader},
      // A file that is empty or starts with a control byte is no drop file; a tab or an
      // empty first line is still text.
      {"empty", "DOOR.SYS", ReadDoorSys, "", platform::kFileNotFound,
       platform::location::kDoorSysReader},
      {"only the end-of-file mark", "USERINFO.DAT", ReadUserinfoDat, "\x1a",
       platform::kFileNotFound, platform::location::kUserinfoDatReader},
      {"escape on line 1", "CALLINFO.BBS", ReadCallinfoBbs, "\x1b[2JJOHN DOE\r\n",
       platform::kFileNotFound, platform::location::kCallinfoBbsReader},
      {"NUL after text on line 1", "DORINFO1.DEF", ReadDorinfoDef, std::string("BBS\0\r\n", 6),
       platform::kFileNotFound, platform::location::kDorinfoDefReader},
      {"tab on line 1", "TRIBBS.SYS", ReadTribbsSys, "\t17\r\nJOHN DOE\r\n", 0, 0},
      {"empty line 1", "DOOR.SYS", ReadDoorSys, "\r\n2400\r\n", 0, 0},
      {"99999999999", "DOOR.SYS", ReadDoorSys,
       testsupport::CrLfLines(With(DoorSysLines(), 15, "99999999999")), platform::kOverflow,
       platform::location::kDoorSysReader},
      {"99999999999", "CALLINFO.BBS", ReadCallinfoBbs,
       testsupport::CrLfLines(With(CallinfoLines(), 4, "99999999999")), platform::kOverflow,
       platform::location::kCallinfoBbsReader},
      {"99999999999", "USERINFO.DAT", ReadUserinfoDat,
       testsupport::CrLfLines(With(UserinfoLines(), 17, "99999999999")), platform::kOverflow,
       platform::location::kUserinfoDatReader},
      {"99999999999", "TRIBBS.SYS", ReadTribbsSys,
       testsupport::CrLfLines(With(TribbsLines(), 4, "99999999999")), platform::kOverflow,
       platform::location::kTribbsSysReader},
      {"99999999999", "DORINFO1.DEF", ReadDorinfoDef,
       testsupport::CrLfLines(With(DorinfoLines(), 11, "99999999999")), platform::kOverflow,
       platform::location::kDorinfoDefReader},
      {"line 16 times 60 too large", "SFDOORS.DAT", ReadSfdoorsDat,
       testsupport::CrLfLines(With(SfdoorsLines(), 16, "99999999")), platform::kOverflow,
       platform::location::kSfdoorsDatReader},
      {"99999999999", "GTUSER.BBS", ReadGtuserBbs,
       "A JOHN DOE XX 2400 ANSI 01-15-94 99999999999 45 X 10:00\r\n", platform::kOverflow,
       platform::location::kGtuserBbsReader},
  };
  // The cases share one directory and one record, so each pass clears both before it starts and
  // takes its drop file away at the end. Without that the exact file lists below would not match.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " in " + c.name);
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    // A fresh record keeps fields filled by one reader from showing up in the next case.
    record() = SessionRecord{};
    PutDropFile(c.name, c.bytes);
    if (c.code == 0) {
      EXPECT_NO_THROW(KitRead(c.reader, c.location));
      // The drop file must be alone in the directory: a LINTEL.ERR here would mean that an error
      // was reported even though nothing was thrown.
      EXPECT_EQ(FileNames(), std::vector<std::string>{c.name});
    } else {
      ExpectReported([&] { KitRead(c.reader, c.location); }, c.code, c.location);
      std::vector<std::string> expected{c.name, "LINTEL.ERR"};
      // The place of LINTEL.ERR depends on the drop file's name: it sorts after DOOR.SYS but
      // before TRIBBS.SYS. Sorting the pair lets one comparison serve each reader.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(FileNames(), expected);
    }
    // Checked after success and failure alike, since a reader that stops halfway must leave the
    // file as it was too.
    EXPECT_EQ(FileText(c.name), c.bytes) << "the drop file was changed";
    std::filesystem::remove(dir_.PathOf(c.name));
  }
}

TEST_F(TextReaderErrorsTest, NulBytesAndGarbageAreKeptAsText) {
  PutDropFile("DOOR.SYS", std::string("COM1:\r\n2400\r\n", 13) +
                              testsupport::CrLfLines({"8", "1", "2400", "Y", "Y", "Y", "Y"}) +
                              std::string("JO\0HN\r\n", 7));
  // The reader is called directly, without the text check in front, so this shows what the parsing
  // itself does with a NUL.
  ReadDoorSys(session());
  // The expected string needs its length of 5 as well; without it the literal would end at the NUL
  // and compare as just "JO".
  EXPECT_EQ(record().userName, std::string("JO\0HN", 5));
  EXPECT_EQ(record().commPort, 1);
}

}  // namespace
}  // namespace getsys
