/*
 * Exercises file access under DOS rules against real files in a temporary directory: reading
 * lines, fixed-length records, binary reads, replacing a whole file and testing whether a file can
 * be opened. A test lays out its files through the directory helper, reaches them through the
 * shared path resolver, and then checks the contents on disk or the error code raised. Calls that
 * can raise an error are given location 9, and the helper that catches the error checks that the
 * same number comes back.
 */
#include "platform/dos/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

class DosFileTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return dir_.Path() + "/" + relative; }

  // Gives the code of the run-time error the action throws, or 0 if it throws none, so a missing
  // error shows up as a mismatch with the expected code. Exceptions of other types pass through
  // and fail the test.
  int16_t ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.location, 9);
      return error.code;
    }
    return 0;
  }

  testsupport::TempDirectory dir_;
  MapEnvironment env_;
  // Built from env_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  DosPaths paths_{env_};
};

TEST_F(DosFileTest, ReadsLinesWithAnyLineEndAndStopsAtCtrlZ) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  };
  // In the third case a lone line feed, a lone carriage return and the pair each end one line, the
  // second pair in a row gives the empty line, and D counts although nothing ends it. The literal
  // with \x1A is split because the B would otherwise be read as another hex digit. The NUL case
  // passes its lengths, 12 and 10, since a plain C string would stop at the NUL.
  const Case cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\rC\r\n\r\nD", {"A", "B", "C", "", "D"}},
      {"A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"  BLANKS KEPT  \r\n", {"  BLANKS KEPT  "}},
      {std::string("NUL\0INSIDE\r\n", 12), {std::string("NUL\0INSIDE", 10)}},
      {std::string(32767, 'X') + "\r\nY", {std::string(32767, 'X'), "Y"}},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("lines.txt", c.contents);
    DosFile file = DosFile::Open(paths_, At("lines.txt"), FileMode::Input, 9);
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(file.ReadLine(9));
    EXPECT_EQ(lines, c.lines) << c.contents.substr(0, 30);
    // Reading on is an error, not an empty line. This also holds for the empty file and after
    // Ctrl-Z, where bytes still follow in the file.
    EXPECT_EQ(ErrorOf([&] { file.ReadLine(9); }), kInputPastEnd);
  }
}

TEST_F(DosFileTest, OpenFailuresGiveTheDoorsErrorNumbers) {
  dir_.WriteFile("sub/file.txt", "x");
  EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("missing.txt"), FileMode::Input, 9); }),
            kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("nodir/x.txt"), FileMode::Input, 9); }),
            kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("nodir/x.txt"), FileMode::Random, 9); }),
            kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("sub"), FileMode::Input, 9); }),
            kPathFileAccessError);
  // Root may read a file whatever its mode bits say, so the refusal can only be provoked as
  // another user.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(At("sub/file.txt").c_str(), 0), 0);
    EXPECT_EQ(ErrorOf([&] { DosFile::Open(paths_, At("sub/file.txt"), FileMode::Input, 9); }),
              kPermissionDenied);
  }
}

TEST_F(DosFileTest, RandomRecordsAreReadAndWrittenInPlace) {
  std::string image;
  for (char c : std::string("ABC")) image += std::string(400, c);
  dir_.WriteFile("USERS", image);
  DosFile users = DosFile::Open(paths_, At("USERS"), FileMode::Random, 9, 400);
  EXPECT_EQ(users.Length(), 1200);
  // Positions count from 1: with records of 400 bytes, record 2 starts at (2 - 1) * 400 + 1 = 401.
  EXPECT_EQ(users.ReadAt(401, 400, 9), std::string(400, 'B'));
  // A short record is filled up with NULs: 3 bytes of text and 397 of filling, so nothing of the
  // old B record remains.
  users.PutRecord(2, "NEW", 9);
  EXPECT_EQ(ErrorOf([&] { users.PutRecord(0, "X", 9); }), kBadRecordNumber);
  users.Close(9);
  std::string after = *dir_.ReadFile("USERS");
  EXPECT_EQ(after.size(), 1200u);
  EXPECT_EQ(after.substr(0, 400), std::string(400, 'A'));
  EXPECT_EQ(after.substr(400, 400), "NEW" + std::string(397, '\0'));
  EXPECT_EQ(after.substr(800), std::string(400, 'C'));
}

TEST_F(DosFileTest, BinaryReadsAtOneBasedPositions) {
  dir_.WriteFile("ART.ANS", "0123456789");
  DosFile art = DosFile::Open(paths_, At("ART.ANS"), FileMode::Binary, 9);
  EXPECT_EQ(art.Length(), 10);
  EXPECT_EQ(art.ReadAt(1, 4, 9), "0123");
  // A read that runs over the end is cut short: from position 8 of 10 only three bytes are left.
  // Starting just past the end, at 11, gives an empty string and no error.
  EXPECT_EQ(art.ReadAt(8, 256, 9), "789");
  EXPECT_EQ(art.ReadAt(11, 4, 9), "");
}

TEST_F(DosFileTest, ReplacementIsWholeAndKeepsPermissions) {
  dir_.WriteFile("DOOR.SYS", "OLD\r\n");
  ASSERT_EQ(chmod(At("DOOR.SYS").c_str(), 0640), 0);
  // The lower-case name must find the existing DOOR.SYS and replace it under its own spelling, not
  // create a second file beside it.
  ReplaceFileAtomically(paths_, At("door.sys"), "NEW\r\n", 9);
  EXPECT_EQ(*dir_.ReadFile("DOOR.SYS"), "NEW\r\n");
  struct stat info {};
  ASSERT_EQ(stat(At("DOOR.SYS").c_str(), &info), 0);
  // The mask strips the file type from st_mode and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(dir_.Exists("door.sys"));

  EXPECT_EQ(ErrorOf([&] { ReplaceFileAtomically(paths_, At("nodir/DOOR.SYS"), "X", 9); }),
            kPathNotFound);
  dir_.WriteFile("sub/keep", "");
  EXPECT_EQ(ErrorOf([&] { ReplaceFileAtomically(paths_, At("sub"), "X", 9); }),
            kPathFileAccessError);
  // Nothing but the replaced file is left behind.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"DOOR.SYS", "sub"}));
}

TEST_F(DosFileTest, ExistenceTestNeverThrows) {
  dir_.WriteFile("THERE.TXT", "x");
  dir_.WriteFile("sub/x", "x");
  EXPECT_TRUE(CanOpenForReading(paths_, At("there.txt")));
  EXPECT_FALSE(CanOpenForReading(paths_, At("missing.txt")));
  EXPECT_FALSE(CanOpenForReading(paths_, At("sub")));
  EXPECT_FALSE(CanOpenForReading(paths_, ""));
  // The length is given so that the NUL and the B after it are part of the name.
  EXPECT_FALSE(CanOpenForReading(paths_, std::string("A\0B", 3)));
  // The fixture maps no drives, so Q: leads nowhere; that too must come back as false.
  EXPECT_FALSE(CanOpenForReading(paths_, "Q:\\NO.TXT"));
}

}  // namespace
}  // namespace platform
