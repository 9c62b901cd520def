// The PCBoard parses and builds on bytes alone, as the readers and writers hand them over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "getsys/pcboard_sys_format.h"
#include "getsys/users_sys_format.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/pcboard_test_files.h"
#include "tests/support/crlf_lines.h"

namespace getsys {
namespace {

using testsupport::PcboardDatLines;

// `lines` joined with `end` after each.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  // The last line gets an end as well, which is why the case without a final line end cuts two
  // bytes off the joined text.
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}

struct DatCase {
  const char* what;
  std::string bytes;
  std::string usersPath;  // empty: the parse fails with `code`
  int16_t code;
};

// The parse needs 119 lines, whichever of the three line ends is used, and 118 lines or an earlier
// Ctrl-Z run out of input. The blank after USERS in the path must survive, since these lines are
// not trimmed.
TEST(PcboardDatParse, LineEndsEndOfFileMarkAndDamage) {
  const std::vector<std::string> lines = PcboardDatLines("C:\\U\\USERS ");
  std::vector<std::string> longLine = lines;
  // One byte over the longest line of 32767. The users path does not come from this line, so the
  // case at exactly 32767 still yields it.
  longLine[4] = std::string(32768, 'x');
  std::vector<std::string> longestLine = lines;
  longestLine[4] = std::string(32767, 'x');
  const std::vector<DatCase> cases{
      {"CR LF", Joined(lines, "\r\n"), "C:\\U\\USERS ", 0},
      {"LF", Joined(lines, "\n"), "C:\\U\\USERS ", 0},
      {"CR", Joined(lines, "\r"), "C:\\U\\USERS ", 0},
      {"no end after the last line",
       Joined(lines, "\r\n").substr(0, Joined(lines, "\r\n").size() - 2), "C:\\U\\USERS ", 0},
      {"a line at the longest", Joined(longestLine, "\r\n"), "C:\\U\\USERS ", 0},
      {"118 lines", Joined(PcboardDatLines("C:\\U", "0", 118), "\r\n"), "",
       platform::kInputPastEnd},
      {"Ctrl-Z before line 119", Joined(PcboardDatLines("C:\\U", "0", 118), "\r\n") + "\x1aX\r\n",
       "", platform::kInputPastEnd},
      {"empty", "", "", platform::kInputPastEnd},
      {"a line over the longest", Joined(longLine, "\r\n"), "", platform::kOutOfStringSpace},
  };
  for (const DatCase& c : cases) {
    SCOPED_TRACE(c.what);
    SessionRecord record;
    try {
      ParsePcboardDat(c.bytes, "/bbs/PCBOARD.DAT", record);
      EXPECT_EQ(record.pcbUsersPath, c.usersPath);
      // Reached only when the parse returned, so a case that should have failed is caught here; a
      // good case that throws is caught by the code comparison below.
      EXPECT_EQ(c.code, 0) << "parsed";
    } catch (const platform::RunTimeError& error) {
      EXPECT_EQ(error.code, c.code);
      EXPECT_EQ(error.location, platform::location::kPcbDatLine);
      EXPECT_EQ(error.file, "/bbs/PCBOARD.DAT");
    }
  }
}

// The parse looks at dropFileKind, so it must be set beforehand. For kUsersSys the image, first
// name and record number are still taken, but userName stays empty for USERS.SYS to fill.
TEST(PcboardSysParse, AKindOfUsersSysLeavesTheCallerToUsersSys) {
  const std::string bytes = testsupport::TypicalPcboardSys().bytes();
  SessionRecord pcboard;
  pcboard.dropFileKind = kPcboardSys;
  ParsePcboardSys(bytes, "", pcboard);
  SessionRecord users;
  users.dropFileKind = kUsersSys;
  ParsePcboardSys(bytes, "", users);
  EXPECT_EQ(pcboard.pcboardSysImage, bytes);
  EXPECT_EQ(users.pcboardSysImage, bytes);
  EXPECT_FALSE(pcboard.userName.empty());
  EXPECT_TRUE(users.userName.empty());
  EXPECT_EQ(users.firstName, pcboard.firstName);
  EXPECT_EQ(users.userRecordNumber, pcboard.userRecordNumber);
}

TEST(PcboardSysParse, NoConnectSpeedLeavesTheSpeedsOnly) {
  testsupport::RecordBytes noCaller = testsupport::TypicalPcboardSys();
  // Five blanks at offset 18 clear the connect speed. The record number and first name are still
  // present in the bytes, yet the parse must leave both at their defaults.
  noCaller.Text(18, 5, "     ");
  SessionRecord record;
  record.dropFileKind = kPcboardSys;
  ParsePcboardSys(noCaller.bytes(), "", record);
  EXPECT_EQ(record.connectSpeed, "");
  EXPECT_EQ(record.userRecordNumber, 0);
  EXPECT_EQ(record.firstName, "");
}

// The alias field is 26 characters wide: the 10 of "THE WIZARD" and 16 blanks, which are not
// trimmed. The two versions agree on userName, so the alias does not disturb the common part.
TEST(UsersSysParse, TheAliasComesWithVersion15Only) {
  SessionRecord v14;
  ParseUsersSys(testsupport::TypicalUsersSys(1400).bytes(), "", v14);
  EXPECT_EQ(v14.usersSysVersion, 1400);
  EXPECT_EQ(v14.aliasName, "");
  SessionRecord v15;
  ParseUsersSys(testsupport::TypicalUsersSys(1520).bytes(), "", v15);
  EXPECT_EQ(v15.usersSysVersion, 1520);
  EXPECT_EQ(v15.aliasName, "THE WIZARD" + std::string(16, ' '));  // blank-padded, kept
  EXPECT_EQ(v15.userName, v14.userName);
}

// The builds on the record alone: the bytes the write-back puts into the files, and a record
// no reader filled is refused rather than written as a blank caller.
TEST(PcboardBuilds, AnUnchangedRecordBuildsTheBytesItWasParsedFrom) {
  SessionRecord record;
  record.dropFileKind = kPcboardSys;
  ParsePcboardSys(testsupport::TypicalPcboardSys().bytes(), "", record);
  // User records are 400 bytes long, so record 3 starts at (3 - 1) * 400 = 800.
  const std::string caller = testsupport::TypicalUserFile().substr(2 * 400, 400);  // record 3
  ParsePcbUserRecord(caller, record);
  // Stands for a caller who has used no time, which the byte-for-byte comparison below depends on.
  record.minutesLeft = record.minutesAtStart;
  EXPECT_EQ(BuildPcboardSys(record), testsupport::TypicalPcboardSys().bytes());
  EXPECT_EQ(BuildPcbUserRecord(record), caller);

  // A default record holds no file images, as no parse has run on it.
  const SessionRecord unread;
  const std::vector<std::pair<const char*, std::function<void()>>> builds{
      {"PCBOARD.SYS", [&] { BuildPcboardSys(unread); }},
      {"user record", [&] { BuildPcbUserRecord(unread); }},
      {"USERS.SYS",
       [&] {
         BuildUsersSysRecord(unread, 258, platform::location::kUsersSysWriteFields, "10:00:00");
       }},
  };
  for (const auto& [what, build] : builds) {
    SCOPED_TRACE(what);
    // Accepts any run-time error, since what counts is that the build refuses; the code and
    // location are not compared.
    EXPECT_THROW(build(), platform::RunTimeError);
  }
}

}  // namespace
}  // namespace getsys
