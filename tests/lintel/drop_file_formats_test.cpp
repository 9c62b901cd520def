/*
 * Checks the table of drop file formats that ties each file name and kind to its reader, parser
 * and writer. The first test walks the table for duplicates and absent functions; the second runs
 * each reader with its drop file absent and expects the error at that format's own location.
 */
#include "lintel/drop_file_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lintel/read_drop_file.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/drop_file_test_fixture.h"
#include "tests/getsys/pcboard_test_files.h"

namespace lintel {
namespace {

TEST(DropFileFormats, EachNameAndEachKindOnce) {
  std::set<std::string_view> names;
  std::set<int16_t> kinds;
  for (const DropFileFormat& format : DropFileFormats()) {
    EXPECT_TRUE(names.insert(format.name).second) << format.name;
    EXPECT_TRUE(kinds.insert(format.kind).second) << format.name;
    // Addresses are compared, so the lookup must return the table's own entry and not a copy.
    EXPECT_EQ(DropFileFormatOfKind(format.kind), &format) << format.name;
    ASSERT_NE(format.read, nullptr) << format.name;
    // Every format's bytes go through its parse, which its fuzzer feeds directly.
    EXPECT_NE(format.parse, nullptr) << format.name;
  }
  EXPECT_EQ(DropFileFormatOfKind(getsys::kNoDropFile), nullptr);
  // Kind 5 is a gap in the numbering, and the lookup has to answer null for it.
  EXPECT_EQ(DropFileFormatOfKind(5), nullptr);
  // GTUSER.BBS alone is read and never written back.
  for (const DropFileFormat& format : DropFileFormats()) {
    EXPECT_EQ(format.write == nullptr, format.kind == getsys::kGtuserBbs) << format.name;
  }
}

class DropFileFormatsTest : public testsupport::DropFileTest {};

// Each format's reader reports its own location when its drop file is missing.
TEST_F(DropFileFormatsTest, AMissingDropFileIsReportedAtTheFormatsLocation) {
  struct Case {
    const char* path;
    std::vector<std::pair<std::string, std::string>> others;
  };
  // Some readers open other files before the named one. Those are supplied, so that the named file
  // is the one found missing.
  const Case cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", {}},
      {"C:\\PCB\\USERS.SYS",
       {{"PCB/PCBOARD.SYS", testsupport::TypicalPcboardSys().bytes()},
        {"PCB/PCBOARD.DAT", testsupport::CrLfLines(testsupport::PcboardDatLines())},
        {"PCB/MAIN/USERS", testsupport::TypicalUserFile()}}},
      {"C:\\DOOR.SYS", {}},
      {"C:\\CALLINFO.BBS", {}},
      {"C:\\DORINFO1.DEF", {}},
      {"C:\\SFDOORS.DAT", {}},
      {"C:\\WC\\USERINFO.DAT", {{"WC/DOOR.SYS", testsupport::CrLfLines({"COM1:", "2400"})}}},
      {"C:\\GTUSER.BBS", {}},
      {"C:\\TRIBBS.SYS", {}},
      {"C:\\DOOR32.SYS", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The log of the row before must go, or its line would be there beside the new one.
    std::filesystem::remove(std::filesystem::path(dir_.Path()) / "LINTEL.ERR");
    record() = getsys::SessionRecord{};
    for (const auto& [name, bytes] : c.others) dir_.WriteFile(name, bytes);
    record().dropFilePath = c.path;
    const DropFileFormat* format = DropFileFormatOfPath(c.path);
    ASSERT_NE(format, nullptr);
    ExpectReported([&] { ReadDropFile(session(), *format); }, platform::kFileNotFound,
                   format->readerLocation);
    // The kind is set even though the read failed.
    EXPECT_EQ(record().dropFileKind, format->kind);
  }
}

}  // namespace
}  // namespace lintel
