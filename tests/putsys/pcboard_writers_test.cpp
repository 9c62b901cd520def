/*
 * Checks the write-back of the two PCBoard sessions, PCBOARD.SYS and USERS.SYS, byte by byte. A
 * test lays down typical files, lets the reader fill the session record, changes the record as a
 * call would, runs the writer and compares the files with the typical bytes patched at known
 * offsets. The read has to come first, because the writer needs the user record image kept by it.
 * The failure table also pins the order of writing: the user file, then PCBOARD.SYS, then
 * USERS.SYS.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "getsys/read_pcboard_sys.h"
#include "getsys/read_users_sys.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "putsys/write_pcboard_sys.h"
#include "putsys/write_users_sys.h"
#include "tests/getsys/pcboard_test_files.h"

namespace putsys {
namespace {

using testsupport::FirstDifference;
using testsupport::Le16;
using testsupport::Le32;
using testsupport::TypicalPcboardSys;
using testsupport::TypicalUserFile;
using testsupport::TypicalUsersSys;

// `bytes` with the given (offset, new bytes) pieces put in.
std::string Patched(std::string bytes, const std::vector<std::pair<size_t, std::string>>& pieces) {
  // A piece overwrites as many bytes as it holds, so the length and the later offsets stay the
  // same as long as the piece ends inside the string. An offset past the end makes replace throw.
  for (const auto& [offset, piece] : pieces) bytes.replace(offset, piece.size(), piece);
  return bytes;
}

// Gives a fixed-width text field: short text is filled with blanks on the right, long text is cut
// at the width. "555-1234" at width 13 gets five blanks.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Records count from 1 and take 400 bytes, so record 3 starts at (3 - 1) * 400 = 800. The user
// file offsets below are added to this.
constexpr size_t kCallerRecord = 2 * 400;  // record 3 of the user file

class PcboardWritersTest : public testsupport::PcboardFilesTest {
 protected:
  // A mismatch does not end the test, so a wrong first file does not hide the result for the next
  // one.
  void ExpectFile(const char* path, const std::string& expected) {
    std::string actual = Bytes(path);
    EXPECT_EQ(actual, expected) << path << ": first difference at "
                                << FirstDifference(actual, expected);
  }
  // The session of a USERS.SYS call, read from the typical files.
  void ReadUsersSysSession(int version) {
    // A USERS.SYS session also rewrites PCBOARD.SYS and the user file, so both must be there too.
    // Calling this again starts over from the typical bytes, which the loops below depend on.
    PutPcboardFiles();
    PutUsersSys(TypicalUsersSys(version));
    getsys::ReadUsersSys(session(), KitLockWait());
  }
};

// Whole files are compared, not single fields, so a byte written outside the listed pieces fails
// the test as well.
TEST_F(PcboardWritersTest, PcboardSysCallWritesTheNamedFieldsAndNothingElse) {
  PutPcboardFiles();
  getsys::ReadPcboardSys(session(), KitLockWait());
  getsys::SessionRecord& r = record();
  // The call: time passed, the sysop toggled the flags and raised the level.
  r.userName = "Someone Else";  // not written back: the BBS keeps the name
  r.minutesLeft = 30;
  r.minutesUsed = 22;
  r.displayOn = 0;
  r.printerOn = -1;
  r.pageBell = 0;
  r.callerAlarm = -1;
  r.sysopFlag = "N";
  // The file holds this limit in kilobytes: 204800 / 1024 = 200 at offset 63.
  r.downloadLimitBytes = 204800;
  // The leading blank is dropped and the field filled to four characters, so " FR" is stored as
  // "FR  ".
  r.languageExt = " FR";
  r.securityLevel = 120;
  r.timesOn = 43;
  r.pageLength = 24;
  r.totalUploads = 70000;  // only the low 16 bits fit
  r.totalDownloads = -3;
  r.userCity = "A CITY NAME LONGER THAN TWENTY-FOUR";
  r.homePhone = "555-1234";
  r.lastDateOn = "03-18-95";
  r.userComment = "NEW COMMENT";
  r.expirationDate = "970101";
  WritePcboardSys(session(), KitLockWait());

  ExpectFile(kPcboardSysPath, Patched(TypicalPcboardSys().bytes(), {{0, " 0"},
                                                                    {2, "-1"},
                                                                    {4, " 0"},
                                                                    {6, "-1"},
                                                                    {8, "N"},
                                                                    {54, Le16(22)},
                                                                    {63, Le16(200)},
                                                                    {80, "FR  "},
                                                                    {109, Le16(30)}}));
  const size_t c = kCallerRecord;
  // The city is cut after 24 characters, which leaves the blank behind THAN. The date 03-18-95 is
  // turned round to year, month, day. The level 120 and the page length 24 take one byte each,
  // 0x78 and 0x18, and 70000 keeps only 70000 - 65536 = 4464.
  ExpectFile(kUserFilePath, Patched(TypicalUserFile(), {{c + 25, "A CITY NAME LONGER THAN "},
                                                        {c + 74, Padded("555-1234", 13)},
                                                        {c + 87, "950318"},
                                                        {c + 107, "\x78"},
                                                        {c + 108, Le16(43)},
                                                        {c + 110, "\x18"},
                                                        {c + 111, Le16(70000 - 65536)},
                                                        {c + 113, Le16(-3)},
                                                        {c + 123, Padded("NEW COMMENT", 30)},
                                                        {c + 185, "970101"}}));
  EXPECT_TRUE(ErrorLog().empty());
  // The images kept in the record must follow the files, otherwise they would still describe the
  // bytes from before the call.
  EXPECT_EQ(r.pcboardSysImage, Bytes(kPcboardSysPath));
  EXPECT_EQ(r.pcbUserImage, Bytes(kUserFilePath).substr(c, 400));
}

TEST_F(PcboardWritersTest, AnUnchangedPcboardSysSessionWritesBackTheBytesItRead) {
  PutPcboardFiles();
  getsys::ReadPcboardSys(session(), KitLockWait());
  // The writer stores minutesLeft at offset 109, so any value other than the one read would change
  // the file.
  record().minutesLeft = record().minutesAtStart;  // no time spent
  WritePcboardSys(session(), KitLockWait());
  ExpectFile(kPcboardSysPath, TypicalPcboardSys().bytes());
  ExpectFile(kUserFilePath, TypicalUserFile());
}

TEST_F(PcboardWritersTest, TheSysopFlagFromPcboardDatGoesIntoPcboardSys) {
  // With "-1" in the PCBOARD.DAT lines the flag becomes "X", and byte 8 is the one place where the
  // result may differ from the file laid down.
  PutPcboardFiles(TypicalPcboardSys(), testsupport::PcboardDatLines("C:\\PCB\\MAIN\\USERS", "-1"));
  getsys::ReadPcboardSys(session(), KitLockWait());
  record().minutesLeft = record().minutesAtStart;
  WritePcboardSys(session(), KitLockWait());
  ExpectFile(kPcboardSysPath, Patched(TypicalPcboardSys().bytes(), {{8, "X"}}));
}

TEST_F(PcboardWritersTest, UsersSysCallWritesItsFieldsThePcboardSysFieldsAndTheUserRecord) {
  ReadUsersSysSession(1400);
  getsys::SessionRecord& r = record();
  r.userName = "SOMEONE ELSE";  // USERS.SYS keeps its name, city, password, phones, comment
  r.userCity = "ELSEWHERE";
  r.password = "CHANGED";
  r.minutesLeft = 30;
  r.minutesUsed = 9;
  r.languageExt = "XX";  // not written for a USERS.SYS session
  r.sysopTimeAdjust = 5;
  r.securityLevel = 120;
  r.pageLength = 24;
  r.totalUploads = 13;
  r.dailyDownloadBytes = 200000;
  r.lastConference = 4;
  r.totalDownloadBytes = 1000000;
  r.totalUploadBytes = -1;
  r.messagesRead = 80;
  r.messagesLeft = 6;
  r.defaultProtocol = "X";
  r.expirationDate = "960101";
  // Hours and minutes are stored without rounding: 14:07:59 becomes "14:07 " in the six bytes at
  // offset 134.
  t_.io.clock.SetTimeOfDay(14, 7, 59);
  WriteUsersSys(session(), KitLockWait());

  // No piece covers the name, city or password, so the changes made to them above must not show
  // here. The 35065 at offset 222 is the day number of 960101; it fits two bytes only as an
  // unsigned number.
  ExpectFile(kUsersSysPath, Patched(TypicalUsersSys(1400).bytes(), {{39, "\x01"},
                                                                    {134, "14:07 "},
                                                                    {141, "X"},
                                                                    {145, Le16(120)},
                                                                    {149, "\x18"},
                                                                    {150, Le16(13)},
                                                                    {154, Le32(200000)},
                                                                    {220, Le16(20)},
                                                                    {222, Le16(35065)},
                                                                    {226, Le16(4)},
                                                                    {228, Le32(1000000)},
                                                                    {232, Le32(-1)},
                                                                    {250, Le32(80)},
                                                                    {254, Le32(6)}}));
  // Only the minutes used and the minutes left differ. The changed language extension must not
  // appear.
  ExpectFile(kPcboardSysPath,
             Patched(TypicalPcboardSys().bytes(), {{54, Le16(9)}, {109, Le16(30)}}));
  // The user record gets the caller's values as USERS.SYS gave them.
  const size_t c = kCallerRecord;
  // The test never sets the phones or the comment: they come from the USERS.SYS that was read and
  // replace what the user file held. The city, in contrast, is the changed one from the record.
  ExpectFile(kUserFilePath, Patched(TypicalUserFile(), {{c + 25, Padded("ELSEWHERE", 24)},
                                                        {c + 61, Padded("214-555-0100", 13)},
                                                        {c + 74, Padded("214-555-0111", 13)},
                                                        {c + 98, "Y"},
                                                        {c + 99, "X"},
                                                        {c + 107, "\x78"},
                                                        {c + 110, "\x18"},
                                                        {c + 111, Le16(13)},
                                                        {c + 123, Padded("PAYS ON TIME", 30)},
                                                        {c + 185, "960101"}}));
}

TEST_F(PcboardWritersTest, Version15UsersSysWritesTheAliasIntoThe285ByteRecord) {
  ReadUsersSysSession(1520);
  record().minutesLeft = record().minutesAtStart;
  record().aliasName = "NEW ALIAS";
  WriteUsersSys(session(), KitLockWait());
  std::string written = Bytes(kUsersSysPath);
  // The alias flag is at offset 258 and the alias takes the 26 bytes after it, so the record ends
  // at 259 + 26 = 285.
  ASSERT_EQ(written.size(), 285u);
  EXPECT_EQ(written.substr(258, 1), "1") << "the alias flag stays";
  EXPECT_EQ(written.substr(259), Padded("NEW ALIAS", 26));
  // Byte 39 is set to 1 by the writer, so the comparison with the bytes read covers 0 to 38 and
  // stops before it.
  EXPECT_EQ(written.substr(0, 39), TypicalUsersSys(1520).bytes().substr(0, 39));
  EXPECT_EQ(written[39], '\x01');
}

// The date is given as two digits each for year, month and day; the number is what the two bytes
// at offset 222 should hold.
struct DayNumberCase {
  const char* expirationDate;
  int dayNumber;
};

TEST_F(PcboardWritersTest, TheExpirationDateGoesIntoUsersSysAsADayNumber) {
  // The numbers fit year * 365 + year / 4 + the days of the earlier months in a common year + the
  // day. For 960301 that is 35040 + 24 + 59 + 1 = 35124. An empty, blank or zero date gives 0.
  const DayNumberCase cases[] = {
      {"960301", 35124}, {"960101", 35065}, {"950101", 34699}, {"991231", 36524},
      {"000101", 1},     {"", 0},           {"000000", 0},     {"      ", 0},
  };
  for (const DayNumberCase& c : cases) {
    SCOPED_TRACE(c.expirationDate);
    // A fresh read for every case keeps the date of the case before from carrying over.
    ReadUsersSysSession(1400);
    record().expirationDate = c.expirationDate;
    WriteUsersSys(session(), KitLockWait());
    EXPECT_EQ(Bytes(kUsersSysPath).substr(222, 2), Le16(c.dayNumber));
    EXPECT_EQ(Bytes(kUsersSysPath).substr(132, 2), Le16(35065)) << "the last call's day stays";
  }
}

// A value that does not fit its field, or a file that cannot be written: the writer stops
// through the error reporter at that record; records written before it stay written.
struct WriteFailureCase {
  const char* what;
  // Chooses both the reader that opens the session and the writer under test.
  bool usersSys;
  // Runs after the read and may alter the record or the files on disk.
  std::function<void(getsys::SessionRecord&, testsupport::TempDirectory&)> change;
  int16_t code;
  int16_t location;
  // Whether the new phone number should have reached the user file before the writer stopped.
  bool userFileWritten;
  bool pcboardSysWritten;
};

TEST_F(PcboardWritersTest, ValuesThatDoNotFitAndUnwritableFilesAreReported) {
  using getsys::SessionRecord;
  using testsupport::TempDirectory;
  // The limits are passed by one: 256 does not fit a byte, and 32768 * 1024 bytes make 32768
  // kilobytes, where a signed 16-bit number ends at 32767.
  const WriteFailureCase cases[] = {
      {"security level above 255", false,
       [](SessionRecord& r, TempDirectory&) { r.securityLevel = 256; },
       platform::kIllegalFunctionCall, platform::location::kUserFileWriteFields, false, false},
      {"negative page length", false, [](SessionRecord& r, TempDirectory&) { r.pageLength = -1; },
       platform::kIllegalFunctionCall, platform::location::kUserFileWriteFields, false, false},
      {"no user record kept", false,
       [](SessionRecord& r, TempDirectory&) { r.pcbUserImage.clear(); },
       platform::kIllegalFunctionCall, platform::location::kUserFileWriteFields, false, false},
      {"user file's directory gone", false,
       [](SessionRecord&, TempDirectory& d) { std::filesystem::remove_all(d.PathOf("PCB/MAIN")); },
       platform::kPathNotFound, platform::location::kUserFileWriteOpen, false, false},
      {"download limit too large for kilobytes", false,
       [](SessionRecord& r, TempDirectory&) { r.downloadLimitBytes = 32768 * 1024; },
       platform::kOverflow, platform::location::kPcboardSysWriteFields, true, false},
      {"PCBOARD.SYS became a directory", false,
       [](SessionRecord&, TempDirectory& d) {
         // The file has to go first, because a directory cannot be made under a name that is in
         // use.
         std::filesystem::remove(d.PathOf("PCB/PCBOARD.SYS"));
         d.MakeDirectory("PCB/PCBOARD.SYS");
       },
       platform::kPathFileAccessError, platform::location::kPcboardSysWriteOpen, true, false},
      {"USERS.SYS: delete flag above 255", true,
       [](SessionRecord& r, TempDirectory&) { r.deleteFlag = 256; }, platform::kIllegalFunctionCall,
       platform::location::kUsersSysWriteFields, true, true},
      {"USERS.SYS: elapsed time overflows", true,
       [](SessionRecord& r, TempDirectory&) {
         // The sum 32767 + 1 leaves the signed 16-bit range.
         r.elapsedTimeOn = 32767;
         r.sysopTimeAdjust = 1;
       },
       platform::kOverflow, platform::location::kUsersSysWriteFields, true, true},
      {"USERS.SYS: month 13 in the expiration date", true,
       [](SessionRecord& r, TempDirectory&) { r.expirationDate = "961301"; },
       platform::kSubscriptOutOfRange, platform::location::kUsersSysWriteFields, true, true},
  };
  for (const WriteFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the report and the tree of the case before, which may have left a directory where
    // PCBOARD.SYS belongs. Removing a log that does not exist is no error.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    std::filesystem::remove_all(dir_.PathOf("PCB"));
    if (c.usersSys) {
      ReadUsersSysSession(1400);
    } else {
      PutPcboardFiles();
      getsys::ReadPcboardSys(session(), KitLockWait());
    }
    record().minutesLeft = 44;         // a change every written PCBOARD.SYS shows
    record().homePhone = "NEW PHONE";  // and every written user record
    // Applied last, so that a case has the final say over the common changes above.
    c.change(record(), dir_);
    ExpectReported(
        [&] {
          c.usersSys ? WriteUsersSys(session(), KitLockWait())
                     : WritePcboardSys(session(), KitLockWait());
        },
        c.code, c.location);
    // One case deletes the directory of the user file, which leaves nothing to compare.
    if (dir_.Exists(kUserFilePath)) {
      if (c.userFileWritten) {
        EXPECT_EQ(Bytes(kUserFilePath).substr(kCallerRecord + 74, 13), Padded("NEW PHONE", 13));
      } else {
        ExpectFile(kUserFilePath, TypicalUserFile());
      }
    }
    // Skipped for the case that put a directory here, since it has no bytes to read.
    if (!std::filesystem::is_directory(dir_.PathOf(kPcboardSysPath))) {
      if (c.pcboardSysWritten) {
        EXPECT_EQ(Bytes(kPcboardSysPath).substr(109, 2), Le16(44));
      } else {
        ExpectFile(kPcboardSysPath, TypicalPcboardSys().bytes());
      }
    }
    // The USERS.SYS cases fail while the fields are being made up, so the file must still hold the
    // bytes laid down.
    if (c.usersSys) ExpectFile(kUsersSysPath, TypicalUsersSys(1400).bytes());
  }
}

}  // namespace
}  // namespace putsys
