/*
 * Runs the PCBoard readers against real files in a temporary drive C: and checks the session
 * record they leave. ReadPcboardSys goes from PCBOARD.SYS to PCBOARD.DAT, which names the user
 * file, and from there to the caller's record, whose number came from PCBOARD.SYS. ReadUsersSys
 * uses the same files but takes most caller fields from USERS.SYS. The tests put typical files in
 * place, alter single bytes or whole files, and then run the reader either directly or under the
 * error trap when it is expected to end the program. Snapshots taken before and after show that
 * reading changes no file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "getsys/find_pcboard_dat.h"
#include "getsys/read_pcboard_sys.h"
#include "getsys/read_users_sys.h"
#include "lintel/pcboard_drop_files.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "tests/getsys/pcboard_test_files.h"

namespace getsys {
namespace {

using testsupport::PcboardDatLines;
using testsupport::RecordBytes;
using testsupport::TypicalPcboardSys;
using testsupport::TypicalUserFile;
using testsupport::TypicalUsersSys;
using testsupport::UserFileRecord;

// Holds values already converted to text, so a table of these must be built after the read it
// checks.
struct FieldCheck {
  const char* field;
  std::string actual;
  std::string expected;
};

std::string N(int32_t value) {
  return std::to_string(value);
}

void ExpectFields(const std::vector<FieldCheck>& checks) {
  // Continues after a mismatch, so all wrong fields of a table show up in one run.
  for (const FieldCheck& check : checks) EXPECT_EQ(check.actual, check.expected) << check.field;
}

class PcboardReadersTest : public testsupport::PcboardFilesTest {};

// Covers the whole chain with undamaged files: the record number 3 from PCBOARD.SYS selects the
// user record, and the path to that file comes from PCBOARD.DAT.
TEST_F(PcboardReadersTest, PcboardSysAndTheCallersUserRecordFillTheSession) {
  PutPcboardFiles();
  ReadPcboardSys(session(), KitLockWait());
  const SessionRecord& r = record();
  // Logon minute 605 is the same moment as "10:05", 10 * 60 + 5. Text fields differ in trimming:
  // userCity comes without padding, while userComment keeps its blanks, 11 characters and 19
  // blanks.
  ExpectFields({
      {"dropFileKind", N(r.dropFileKind), "1"},
      {"displayOn", N(r.displayOn), "-1"},
      {"printerOn", N(r.printerOn), "0"},
      {"pageBell", N(r.pageBell), "-1"},
      {"callerAlarm", N(r.callerAlarm), "0"},
      {"sysopFlag", r.sysopFlag, ""},
      {"errorCorrected", N(r.errorCorrected), "1"},
      {"graphicsText", r.graphicsText, "Y"},
      {"ansiGraphics", N(r.ansiGraphics), "-1"},
      {"nodeChatStatus", r.nodeChatStatus, "A"},
      {"portSpeed", r.portSpeed, "38400"},
      {"connectSpeed", r.connectSpeed, "14400"},
      {"userRecordNumber", N(r.userRecordNumber), "3"},
      {"isSysop", N(r.isSysop), "0"},
      {"firstName", r.firstName, "JOHN"},
      {"password", r.password, "SECRET"},
      {"logonMinute", N(r.logonMinute), "605"},
      {"minutesUsed", N(r.minutesUsed), "7"},
      {"logonTimeText", r.logonTimeText, "10:05"},
      {"timeLimit", N(r.timeLimit), "60"},
      {"downloadLimitBytes", N(r.downloadLimitBytes), "102400"},
      {"currentConference", r.currentConference, "\x02"},
      {"languageExt", r.languageExt, ".SPA"},
      {"userName", r.userName, "JOHN DOE"},
      {"minutesAtStart", N(r.minutesAtStart), "45"},
      {"nodeNumber", N(r.nodeNumber), "3"},
      {"commPort", N(r.commPort), "2"},
      {"pcbDatPath", r.pcbDatPath, "C:\\PCB\\PCBOARD.DAT"},
      {"pcbUsersPath", r.pcbUsersPath, "C:\\PCB\\MAIN\\USERS"},
      // From record 3 of the user file.
      {"userCity", r.userCity, "BOSTON, MA"},
      {"dataPhone", r.dataPhone, "617-555-0101"},
      {"homePhone", r.homePhone, "617-555-0199"},
      {"lastDateOn", r.lastDateOn, "03-17-95"},
      {"expertMode", r.expertMode, "N"},
      {"defaultProtocol", r.defaultProtocol, "Z"},
      {"lastNewFilesDate", r.lastNewFilesDate, "950310"},
      {"securityLevel", N(r.securityLevel), "110"},
      {"timesOn", N(r.timesOn), "42"},
      {"pageLength", N(r.pageLength), "23"},
      {"totalUploads", N(r.totalUploads), "12"},
      {"totalDownloads", N(r.totalDownloads), "345"},
      {"userComment", r.userComment, "LIKES DOORS" + std::string(19, ' ')},
      {"elapsedTimeOn", N(r.elapsedTimeOn), "15"},
      {"expirationDate", r.expirationDate, "960301"},
  });
  // The files' bytes are also kept whole, beside the fields cut from them.
  EXPECT_EQ(r.pcboardSysImage, TypicalPcboardSys().bytes());
  EXPECT_EQ(r.pcbUserImage, UserFileRecord(13, "JOHN DOE").bytes());
  EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(PcboardReadersTest, NumbersKeepTheirSignsAndBytesStayUnsigned) {
  RecordBytes sys = TypicalPcboardSys();
  // Each edit gives one field an odd value: a node number above 127, a port that is not a digit, a
  // lower-case graphics letter, and two flags that read 1 where only -1 means on.
  sys.Byte(111, 200).Text(125, 1, "X").Text(11, 1, "y").Text(0, 2, "1 ").Text(9, 2, " 1");
  RecordBytes caller = UserFileRecord(13, "JOHN DOE");
  // The level 255 is an unsigned byte. The counts are signed 16-bit, so 40000 reads back as 40000
  // - 65536 = -25536. The date " 9503" is trimmed before it is cut, which leaves year 95, month 03
  // and no day: "03--95".
  caller.Byte(107, 255).Int16(111, -2).Int16(113, 40000).Text(87, 6, " 9503");
  // Two other records come first because the caller has to be the third in the file.
  PutPcboardFiles(
      sys, PcboardDatLines(),
      UserFileRecord(11, "A").bytes() + UserFileRecord(12, "B").bytes() + caller.bytes());
  ReadPcboardSys(session(), KitLockWait());
  const SessionRecord& r = record();
  ExpectFields({
      {"nodeNumber", N(r.nodeNumber), "200"},
      {"commPort (not a digit)", N(r.commPort), "0"},
      {"graphics (lower case)", r.graphicsText + N(r.ansiGraphics), "N0"},
      {"displayOn (not -1)", N(r.displayOn), "0"},
      {"errorCorrected (not -1)", N(r.errorCorrected), "0"},
      {"securityLevel", N(r.securityLevel), "255"},
      {"totalUploads", N(r.totalUploads), "-2"},
      {"totalDownloads (sign-extended)", N(r.totalDownloads), N(40000 - 65536)},
      {"lastDateOn (trimmed, short)", r.lastDateOn, "03--95"},
  });
}

TEST_F(PcboardReadersTest, LocalConnectSpeedIsUpperCasedSoTheSessionIsLocal) {
  for (const char* speed : {"Local", "local", "LOCAL"}) {
    SCOPED_TRACE(speed);
    RecordBytes sys = TypicalPcboardSys();
    // Only the connect speed at offset 18 changes; the port speed is a separate field and must
    // stay 38400.
    sys.Text(18, 5, speed);
    PutPcboardFiles(sys);
    ReadPcboardSys(session(), KitLockWait());
    EXPECT_EQ(record().connectSpeed, "LOCAL");
    EXPECT_EQ(record().portSpeed, "38400");
  }
}

TEST_F(PcboardReadersTest, RecordNumberOneIsTheSysop) {
  RecordBytes sys = TypicalPcboardSys();
  // Offset 23 holds the caller's record number as a 16-bit integer. Number 1 both marks the sysop
  // and selects the first record of the user file.
  sys.Int16(23, 1);
  PutPcboardFiles(sys);
  ReadPcboardSys(session(), KitLockWait());
  EXPECT_EQ(record().isSysop, 1);
  EXPECT_EQ(record().pcbUserImage, UserFileRecord(11, "SYSOP").bytes());
}

TEST_F(PcboardReadersTest, AnEmptyConnectSpeedEndsTheProgramSilently) {
  RecordBytes sys = TypicalPcboardSys();
  sys.Text(18, 5, "");
  PutPcboardFiles(sys);
  // Taken after the files are in place, so the comparison below sees only what the reader did.
  auto before = Snapshot();
  // EndsProgram is also true when the reporter ended the program, so the empty log and the missing
  // "Error" on the screen are what prove a silent end.
  EXPECT_TRUE(EndsProgram([&] { ReadPcboardSys(session(), KitLockWait()); }));
  EXPECT_TRUE(ErrorLog().empty());
  EXPECT_EQ(record().pcbDatPath, "") << "PCBOARD.DAT is not looked up";
  EXPECT_EQ(t_.io.console.RowText(19).find("Error"), std::string::npos);
  EXPECT_EQ(Snapshot(), before);

  // A USERS.SYS session ends just as silently on the same PCBOARD.SYS, before USERS.SYS reaches
  // the record, which is why its image stays empty.
  PutUsersSys(TypicalUsersSys(1400));
  EXPECT_TRUE(EndsProgram([&] { ReadUsersSys(session(), KitLockWait()); }));
  EXPECT_TRUE(ErrorLog().empty());
  EXPECT_EQ(record().usersSysImage, "");
}

struct SysopFlagCase {
  const char* flagByte;
  const char* line78;
  const char* expected;
};

TEST_F(PcboardReadersTest, PcboardDatLine78MarksTheSysopUnlessPcboardSysHasAFlag) {
  const SysopFlagCase cases[] = {
      {" ", "-1", "X"},   {" ", "0", ""}, {" ", " -1  ", "X"}, {" ", "-1.2", "X"},
      {" ", "-0.5", ""},  {" ", "", ""},  {"N", "-1", "N"},    {"X", "0", "X"},
      {" ", "-1,2", "X"}, {" ", "1", ""},
  };
  for (const SysopFlagCase& c : cases) {
    SCOPED_TRACE(std::string("flag '") + c.flagByte + "' line 78 '" + c.line78 + "'");
    RecordBytes sys = TypicalPcboardSys();
    sys.Text(8, 1, c.flagByte);
    PutPcboardFiles(sys, PcboardDatLines("C:\\PCB\\MAIN\\USERS", c.line78));
    ReadPcboardSys(session(), KitLockWait());
    EXPECT_EQ(record().sysopFlag, c.expected);
  }
}

TEST_F(PcboardReadersTest, PcbDatInTheEnvironmentWins) {
  PutPcboardFiles();
  // This file names another users path than the PCBOARD.DAT beside the drop file, so pcbUsersPath
  // shows which of the two was read.
  dir_.WriteFile("CONFIG/MAIN.DAT", testsupport::CrLfLines(PcboardDatLines("C:\\OTHER\\USERS")));
  // The reader goes on to open the user file named there, so it has to exist for the read to
  // finish.
  dir_.WriteFile("OTHER/USERS", TypicalUserFile());
  t_.io.environment.Set("PCBDAT", "C:\\CONFIG\\MAIN.DAT");
  ReadPcboardSys(session(), KitLockWait());
  EXPECT_EQ(record().pcbDatPath, "C:\\CONFIG\\MAIN.DAT");
  EXPECT_EQ(record().pcbUsersPath, "C:\\OTHER\\USERS");
}

TEST_F(PcboardReadersTest, WithoutPcbDatTheDatFileLiesBesideTheDropFile) {
  dir_.WriteFile("PCB/PCBOARD.DAT", testsupport::CrLfLines(PcboardDatLines("C:\\X\\USERS  ")));
  record().dropFileKind = kPcboardSys;
  // The blanks around the path must be dropped before the file name is replaced by PCBOARD.DAT.
  // Neither drop file exists here, so the lookup works from the path alone.
  record().dropFilePath = "  C:\\PCB\\PCBOARD.SYS ";
  FindPcboardDat(session(), KitLockWait());
  EXPECT_EQ(record().pcbDatPath, "C:\\PCB\\PCBOARD.DAT");
  EXPECT_EQ(record().pcbUsersPath, "C:\\X\\USERS  ") << "PCBOARD.DAT lines are not trimmed";

  // The lookup has to give the same PCBOARD.DAT when the drop file is USERS.SYS in that directory.
  record().dropFileKind = kUsersSys;
  record().dropFilePath = "C:\\PCB\\USERS.SYS";
  FindPcboardDat(session(), KitLockWait());
  EXPECT_EQ(record().pcbDatPath, "C:\\PCB\\PCBOARD.DAT");
}

// The two files describe different callers, so each value shows its source: firstName stays JOHN
// from PCBOARD.SYS, while userName becomes BOB SMITH from USERS.SYS.
TEST_F(PcboardReadersTest, UsersSysTakesTheCallerFromUsersSysAndTheRestFromPcboardSys) {
  PutPcboardFiles();
  PutUsersSys(TypicalUsersSys(1400));
  ReadUsersSys(session(), KitLockWait());
  const SessionRecord& r = record();
  ExpectFields({
      {"dropFileKind", N(r.dropFileKind), "2"},
      {"usersSysVersion", N(r.usersSysVersion), "1400"},
      // PCBOARD.SYS, the fields a USERS.SYS session takes from it.
      {"displayOn", N(r.displayOn), "-1"},
      {"connectSpeed", r.connectSpeed, "14400"},
      {"portSpeed", r.portSpeed, "38400"},
      {"userRecordNumber", N(r.userRecordNumber), "3"},
      {"firstName", r.firstName, "JOHN"},
      {"minutesAtStart", N(r.minutesAtStart), "45"},
      {"downloadLimitBytes", N(r.downloadLimitBytes), "102400"},
      {"nodeNumber", N(r.nodeNumber), "3"},
      {"commPort", N(r.commPort), "2"},
      {"minutesUsed (not read)", N(r.minutesUsed), "0"},
      {"languageExt (not read)", r.languageExt, ""},
      // The user file: only its dates.
      {"lastDateOn", r.lastDateOn, "03-17-95"},
      {"lastNewFilesDate", r.lastNewFilesDate, "950310"},
      {"expirationDate", r.expirationDate, "960301"},
      // USERS.SYS.
      {"userName", r.userName, "BOB SMITH"},
      {"userCity", r.userCity, "DALLAS, TX"},
      {"password", r.password, "HIDDEN"},
      {"dataPhone", r.dataPhone, "214-555-0100"},
      {"homePhone", r.homePhone, "214-555-0111"},
      {"expertMode", r.expertMode, "Y"},
      {"defaultProtocol", r.defaultProtocol, "Z"},
      {"securityLevel", N(r.securityLevel), "110"},
      {"timesOn", N(r.timesOn), "42"},
      {"pageLength", N(r.pageLength), "23"},
      {"totalUploads", N(r.totalUploads), "12"},
      {"totalDownloads", N(r.totalDownloads), "345"},
      {"dailyDownloadBytes", N(r.dailyDownloadBytes), "123456"},
      {"userComment", r.userComment, "PAYS ON TIME"},
      {"elapsedTimeOn", N(r.elapsedTimeOn), "15"},
      {"lastConference", N(r.lastConference), "2"},
      {"totalDownloadBytes", N(r.totalDownloadBytes), "987654"},
      {"totalUploadBytes", N(r.totalUploadBytes), "54321"},
      {"deleteFlag", N(r.deleteFlag), "0"},
      {"messagesRead", N(r.messagesRead), "77"},
      {"messagesLeft", N(r.messagesLeft), "5"},
      {"aliasName", r.aliasName, ""},
  });
  EXPECT_EQ(r.usersSysImage, TypicalUsersSys(1400).bytes());
  // A version 1400 record ends at 258 bytes, without the alias fields.
  EXPECT_EQ(r.usersSysImage.size(), 258u);
}

TEST_F(PcboardReadersTest, UsersSysExpertByteOtherThanOneIsNo) {
  PutPcboardFiles();
  RecordBytes users = TypicalUsersSys(1400);
  // The expert byte must be the number 1, so the letter 'Y' counts as no. The security level is a
  // signed 16-bit value here and keeps its -5, unlike the unsigned byte in the user file.
  users.Byte(140, 'Y').Int16(145, -5);
  PutUsersSys(users);
  ReadUsersSys(session(), KitLockWait());
  EXPECT_EQ(record().expertMode, "N");
  EXPECT_EQ(record().securityLevel, -5);
}

// A flag character and the alias text behind it, with the aliasName that the reader should make of
// them.
struct AliasCase {
  const char* what;
  char flag;
  std::string field;
  std::string expected;
};

// Only the character '0' suppresses the alias; a NUL flag does not. Blank padding is kept, so the
// alias stays 26 characters long, but padding that contains a NUL is cut away and leaves the bare
// name.
TEST_F(PcboardReadersTest, Version15UsersSysAddsTheAlias) {
  const std::string wizard = "THE WIZARD";
  const AliasCase cases[] = {
      {"alias flag 1, blank-padded", '1', "THE WIZARD", "THE WIZARD" + std::string(16, ' ')},
      {"alias flag character 0: no alias", '0', "THE WIZARD", ""},
      {"alias flag NUL still reads the alias", '\0', "THE WIZARD",
       "THE WIZARD" + std::string(16, ' ')},
      {"NUL-padded", '1', wizard + std::string(16, '\0'), wizard},
      {"NUL and blank padded", '1', wizard + std::string(1, '\0') + std::string(15, ' '), wizard},
      // Each NUL becomes a blank and the text is trimmed at once, so after a leading NUL the
      // text shifts under the scan and the next position is passed over.
      {"leading NULs", '1', std::string(2, '\0') + "BOB" + std::string(21, ' '),
       std::string(1, '\0') + "BOB"},
  };
  for (const AliasCase& c : cases) {
    SCOPED_TRACE(c.what);
    PutPcboardFiles();
    RecordBytes users = TypicalUsersSys(1500);
    // The flag sits at offset 258, right behind the version 1400 record, and the alias fills the
    // 26 bytes after it. Building the flag with a length of 1 lets a NUL through as a real
    // character.
    users.Text(258, 1, std::string(1, c.flag)).Text(259, 26, c.field, ' ');
    PutUsersSys(users);
    ReadUsersSys(session(), KitLockWait());
    EXPECT_EQ(record().usersSysVersion, 1500);
    EXPECT_EQ(record().aliasName, c.expected);
    EXPECT_EQ(record().userName, "BOB SMITH");
    // The image keeps the raw bytes, NULs included, even where aliasName was cleaned up.
    EXPECT_EQ(record().usersSysImage, users.bytes());
  }
}

TEST_F(PcboardReadersTest, UsersSysWithAShortPcboardSysShowsTheBbsMessageAndEnds) {
  PutPcboardFiles();
  // 127 bytes is one short of the 128-byte record.
  dir_.WriteFile(kPcboardSysPath, TypicalPcboardSys().bytes().substr(0, 127));
  PutUsersSys(TypicalUsersSys(1400));
  auto before = Snapshot();
  // Goes through the session entry point instead of ReadUsersSys, since the message and the wait
  // after it are expected from there.
  EXPECT_TRUE(EndsProgram([&] { lintel::ReadUsersSysSession(session()); }));
  bool shown = false;
  // Looks at every row, as the message may stand on any of them, but it must begin in the first
  // column.
  for (int row = 1; row <= 25; ++row) {
    shown = shown || t_.io.console.RowText(row).find("Error reading PCBOARD.SYS") == 0;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ErrorLog().empty()) << "not a run-time error";
  EXPECT_EQ(record().pcbDatPath, "");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PcboardReadersTest, AKeyEndsTheWaitAfterTheShortPcboardSysMessage) {
  PutPcboardFiles();
  // An empty file counts as short too, so the same message and wait follow.
  dir_.WriteFile(kPcboardSysPath, "");
  PutUsersSys(TypicalUsersSys(1400));
  // The key is due 500 ms from now on the test's clock, so the program must end before 2000 ms
  // have passed on that clock; a wait that ignored keys would run longer.
  t_.io.keyboard.Press("x", t_.io.clock.MonotonicMs() + 500);
  int64_t start = t_.io.clock.MonotonicMs();
  EXPECT_TRUE(EndsProgram([&] { lintel::ReadUsersSysSession(session()); }));
  EXPECT_LT(t_.io.clock.MonotonicMs() - start, 2000);
}

// A damaged or missing PCBoard file: the reader stops through the error reporter with the
// code and location of the failing read, and writes nothing.
struct BadFileCase {
  const char* what;
  // Applied after the undamaged files are written, so a case changes only what it is about.
  std::function<void(testsupport::TempDirectory&)> damage;
  // Chooses ReadUsersSys over ReadPcboardSys, and has a USERS.SYS written as well.
  bool usersSys;
  int16_t code;
  int16_t location;
};

TEST_F(PcboardReadersTest, DamagedOrMissingFilesAreReportedWithTheFailingRead) {
  using testsupport::CrLfLines;
  using testsupport::TempDirectory;
  const std::string userFile = TypicalUserFile();
  // The locations tell apart failures that share a code, such as input past end in PCBOARD.DAT and
  // in the user file. With every byte 0xFF the record number reads as -1 and is refused as a bad
  // number. A user file cut at 1150 bytes ends inside record 3, which covers bytes 800 to 1199.
  const BadFileCase cases[] = {
      {"PCBOARD.SYS missing",
       [](TempDirectory& d) { std::filesystem::remove(d.PathOf("PCB/PCBOARD.SYS")); }, false,
       platform::kFileNotFound, 50},
      {"PCBOARD.SYS shorter than its record",
       [](TempDirectory& d) {
         d.WriteFile("PCB/PCBOARD.SYS", TypicalPcboardSys().bytes().substr(0, 100));
       },
       false, platform::kInputPastEnd, 50},
      {"PCBOARD.SYS of binary garbage (record number -1)",
       [](TempDirectory& d) { d.WriteFile("PCB/PCBOARD.SYS", std::string(128, '\xFF')); }, false,
       platform::kBadRecordNumber, platform::location::kUserFileRead},
      {"PCBOARD.DAT missing",
       [](TempDirectory& d) { std::filesystem::remove(d.PathOf("PCB/PCBOARD.DAT")); }, false,
       platform::kFileNotFound, platform::location::kPcbDatOpen},
      {"PCBOARD.DAT of 118 lines",
       [](TempDirectory& d) {
         d.WriteFile("PCB/PCBOARD.DAT",
                     CrLfLines(PcboardDatLines("C:\\PCB\\MAIN\\USERS", "0", 118)));
       },
       false, platform::kInputPastEnd, platform::location::kPcbDatLine},
      {"PCBOARD.DAT ended by Ctrl-Z at line 100",
       [](TempDirectory& d) {
         // A full set of lines follows the mark, so a reader that ignored Ctrl-Z would find enough
         // lines and the case would fail.
         std::string text = CrLfLines(PcboardDatLines("C:\\PCB\\MAIN\\USERS", "0", 99)) + "\x1A" +
                            CrLfLines(PcboardDatLines());
         d.WriteFile("PCB/PCBOARD.DAT", text);
       },
       false, platform::kInputPastEnd, platform::location::kPcbDatLine},
      {"PCBOARD.DAT with a line of 40,000 bytes",
       [](TempDirectory& d) {
         auto lines = PcboardDatLines();
         lines[40] = std::string(40000, 'A');
         d.WriteFile("PCB/PCBOARD.DAT", CrLfLines(lines));
       },
       false, platform::kOutOfStringSpace, platform::location::kPcbDatLine},
      {"user file missing",
       [](TempDirectory& d) { std::filesystem::remove(d.PathOf("PCB/MAIN/USERS")); }, false,
       platform::kFileNotFound, platform::location::kUserFileReadOpen},
      {"record number past the end of the user file",
       [](TempDirectory& d) {
         // Number 5 is valid in itself but lies past the last record, so the error is input past
         // end, not a bad record number as for 0.
         d.WriteFile("PCB/PCBOARD.SYS", TypicalPcboardSys().Int16(23, 5).bytes());
       },
       false, platform::kInputPastEnd, platform::location::kUserFileRead},
      {"user file ending inside the caller's record",
       [userFile](TempDirectory& d) { d.WriteFile("PCB/MAIN/USERS", userFile.substr(0, 1150)); },
       false, platform::kInputPastEnd, platform::location::kUserFileRead},
      {"record number 0",
       [](TempDirectory& d) {
         d.WriteFile("PCB/PCBOARD.SYS", TypicalPcboardSys().Int16(23, 0).bytes());
       },
       false, platform::kBadRecordNumber, platform::location::kUserFileRead},
      {"USERS.SYS: PCBOARD.SYS missing",
       [](TempDirectory& d) { std::filesystem::remove(d.PathOf("PCB/PCBOARD.SYS")); }, true,
       platform::kFileNotFound, platform::location::kUsersPcboardSysReadOpen},
      {"USERS.SYS missing",
       [](TempDirectory& d) { std::filesystem::remove(d.PathOf("PCB/USERS.SYS")); }, true,
       platform::kFileNotFound, platform::location::kUsersSysReadOpen},
      {"USERS.SYS shorter than its record",
       [](TempDirectory& d) {
         // One byte less than the 258 of a version 1400 record.
         d.WriteFile("PCB/USERS.SYS", TypicalUsersSys(1400).bytes().substr(0, 257));
       },
       true, platform::kInputPastEnd, platform::location::kUsersSysRead},
      {"version 15 USERS.SYS of only 258 bytes",
       [](TempDirectory& d) {
         // Enough for the common part, whose version then calls for the alias fields; the failure
         // is therefore reported at the version 15 read and not at the first one.
         d.WriteFile("PCB/USERS.SYS", TypicalUsersSys(1500).bytes().substr(0, 258));
       },
       true, platform::kInputPastEnd, platform::location::kUsersSys15Read},
      {"USERS.SYS: record number past the end of the user file",
       [](TempDirectory& d) {
         d.WriteFile("PCB/PCBOARD.SYS", TypicalPcboardSys().Int16(23, 9).bytes());
       },
       true, platform::kInputPastEnd, platform::location::kUserFileRead},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's line, because ExpectReported compares the whole log with a single
    // line.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    PutPcboardFiles();
    if (c.usersSys) PutUsersSys(TypicalUsersSys(1400));
    c.damage(dir_);
    // Has to follow the damage, or the damage itself would show up as a change made by the reader.
    auto before = Snapshot();
    ExpectReported(
        [&] {
          c.usersSys ? ReadUsersSys(session(), KitLockWait())
                     : ReadPcboardSys(session(), KitLockWait());
        },
        c.code, c.location);
    EXPECT_EQ(Snapshot(), before) << "nothing is written or created";
  }
}

}  // namespace
}  // namespace getsys
