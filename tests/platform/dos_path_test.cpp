/*
 * Checks how DOS names become host paths, with drive C: mapped through the environment to a
 * directory inside a temporary one. Many of the names depend on the current directory, which
 * belongs to the whole process, so the fixture remembers it at the start and goes back to it at
 * the end. Tests that need a certain place change to it before they build their path resolver, and
 * then compare host paths, the DOS text of the current directory, or error codes.
 */
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    oldDirectory_ = buffer;
    drive_ = dir_.Path() + "/c";
    dir_.WriteFile("c/pcb/node3/pcboard.sys", "x");
    dir_.WriteFile("c/wc30/TALVERN.BAT", "x");
    // Two files that differ only in case, so the tests can tell an exact match from a
    // case-insensitive one. This needs a host file system that keeps them apart.
    dir_.WriteFile("c/tlvrn/Talvern.bbs", "lower");
    dir_.WriteFile("c/tlvrn/TALVERN.BBS", "upper");
    dir_.WriteFile("c/tlvrn/added.dat", "x");
    // The mapping ends in a slash while drive_ does not, so the expected paths also show that no
    // double slash arises.
    env_.Set("LINTEL_DRIVE_C", drive_ + "/");
  }
  // Runs before dir_ is destroyed, so the process no longer stands inside the temporary directory
  // by then.
  void TearDown() override { ASSERT_EQ(chdir(oldDirectory_.c_str()), 0); }

  // A failed ASSERT returns only from this helper; the calling test carries on in the old
  // directory.
  void ChangeTo(const std::string& hostDirectory) {
    ASSERT_EQ(chdir(hostDirectory.c_str()), 0) << hostDirectory;
  }

  testsupport::TempDirectory dir_;
  std::string drive_;
  std::string oldDirectory_;
  MapEnvironment env_;
};

TEST_F(DosPathTest, ResolvesDosNamesCaseInsensitivelyAndKeepsNewNamesAsWritten) {
  ChangeTo(drive_ + "/tlvrn");
  DosPaths paths(env_);
  struct Case {
    std::string name;
    std::string expected;  // relative to the drive root
    bool directoryExists;
  };
  // The flag tells of the directory that holds the name, not of the name itself: NEW.TXT does not
  // exist but /wc30 does, so it is true, while /NOPE is missing and gives false.
  const Case cases[] = {
      {"C:\\PCB\\NODE3\\PCBOARD.SYS", "/pcb/node3/pcboard.sys", true},
      {"c:/pcb/Node3/PCBoard.Sys", "/pcb/node3/pcboard.sys", true},
      {"\\WC30\\talvern.bat", "/wc30/TALVERN.BAT", true},
      {"\\WC30", "/wc30", true},
      {"ADDED.DAT", "/tlvrn/added.dat", true},
      {"TALVERN.BBS", "/tlvrn/TALVERN.BBS", true},  // the exact spelling wins
      {"Talvern.bbs", "/tlvrn/Talvern.bbs", true},
      {"C:\\WC30\\NEW.TXT", "/wc30/NEW.TXT", true},  // created under the name as written
      {"C:\\NOPE\\X.TXT", "/NOPE/X.TXT", false},
      {"C:\\..\\..\\WC30", "/wc30", true},  // never above the drive's root
      {"..\\WC30\\.\\TALVERN.BAT", "/wc30/TALVERN.BAT", true},
      {"C:PCB\\NODE3", "", false},  // relative to the drive's current directory
  };
  for (const Case& c : cases) {
    DosPaths::Resolved resolved = paths.Resolve(c.name, 7);
    // The drive-relative name is handled apart because it continues from /tlvrn. There is no PCB
    // there, so both parts keep their spelling and the directory counts as missing, although
    // /pcb/node3 exists at the root.
    EXPECT_EQ(resolved.hostPath,
              c.name == "C:PCB\\NODE3" ? drive_ + "/tlvrn/PCB/NODE3" : drive_ + c.expected)
        << c.name;
    EXPECT_EQ(resolved.directoryExists, c.directoryExists) << c.name;
  }
}

TEST_F(DosPathTest, HostPathsAndAnUnmappedCurrentDrive) {
  // The host root lies outside the mapped drive, so there is no current drive and a leading
  // backslash means the host's own root.
  ChangeTo("/");
  DosPaths paths(env_);
  EXPECT_EQ(paths.HostPath(drive_ + "/tlvrn/added.dat", 1), drive_ + "/tlvrn/added.dat");
  EXPECT_EQ(paths.HostPath("\\WC30", 1), "/WC30");  // no mapped drive holds "/"
  EXPECT_FALSE(paths.CurrentDrive().has_value());
  EXPECT_EQ(paths.CurrentDirectoryText(), "/");
}

TEST_F(DosPathTest, BadNamesGiveTheirErrorCodes) {
  DosPaths paths(env_);
  struct Case {
    std::string name;
    int16_t code;
  };
  // An empty name, one with a NUL inside and an overlong one are bad names; a well-formed name on
  // an unmapped drive is a path that is not found.
  const Case cases[] = {
      {"", kBadFileName},
      {std::string("AB\0C", 4), kBadFileName},
      {"C:\\" + std::string(300, 'A'), kBadFileName},
      {"Q:\\FILE.TXT", kPathNotFound},
  };
  for (const Case& c : cases) {
    try {
      paths.Resolve(c.name, 42);
      ADD_FAILURE() << "no error for " << c.name.substr(0, 20);
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, c.code) << c.name.substr(0, 20);
      EXPECT_EQ(error.location, 42);
    }
  }
}

TEST_F(DosPathTest, ChangeDirectoryFollowsTheDrive) {
  ChangeTo(drive_ + "/tlvrn");
  DosPaths paths(env_);
  EXPECT_EQ(paths.CurrentDrive(), 'C');
  // The text shows the spelling on the host, so \WC30 below comes back as wc30.
  EXPECT_EQ(paths.CurrentDirectoryText(), "C:\\tlvrn");
  EXPECT_TRUE(paths.ChangeDirectory("\\WC30"));
  EXPECT_EQ(paths.CurrentDirectoryText(), "C:\\wc30");
  EXPECT_FALSE(paths.ChangeDirectory("\\NOWHERE"));
  EXPECT_FALSE(paths.ChangeDirectory("TALVERN.BAT"));  // a file is no directory
  EXPECT_EQ(paths.CurrentDirectoryText(), "C:\\wc30");
  EXPECT_TRUE(paths.ChangeDirectory("\\"));
  EXPECT_EQ(paths.CurrentDirectoryText(), "C:\\");
}

// The current directory removed under the door (or its mount lost): every name that needs it
// is "path not found", none lands under "/"; names that do not need it still resolve.
TEST_F(DosPathTest, ALostCurrentDirectoryIsPathNotFoundForTheNamesThatNeedIt) {
  dir_.WriteFile("c/gone/x", "x");
  ChangeTo(drive_ + "/gone");
  // The file was only there to create the directory, and has to go first because rmdir removes
  // only empty directories. The process stays in the directory after it is gone.
  ASSERT_EQ(unlink((drive_ + "/gone/x").c_str()), 0);
  ASSERT_EQ(rmdir((drive_ + "/gone").c_str()), 0);
  DosPaths paths(env_);
  // Even the name with a leading backslash needs the current directory, since that decides which
  // drive's root is meant.
  for (const std::string name : {"TALVERN.BAT", "\\TALVERN.BAT", "C:TALVERN.BAT", ".\\X"}) {
    try {
      const std::string path = paths.HostPath(name, 76);
      ADD_FAILURE() << name << " resolved to " << path;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, kPathNotFound) << name;
      EXPECT_EQ(error.location, 76);
    }
  }
  EXPECT_EQ(paths.HostPath("C:\\WC30\\TALVERN.BAT", 1), drive_ + "/wc30/TALVERN.BAT");
  EXPECT_EQ(paths.HostPath(drive_ + "/tlvrn/added.dat", 1), drive_ + "/tlvrn/added.dat");
  EXPECT_FALSE(paths.CurrentDrive().has_value());
  // Without a current drive this fails, but naming the drive works and gives the process a valid
  // directory again.
  EXPECT_FALSE(paths.ChangeDirectory("\\WC30"));
  EXPECT_TRUE(paths.ChangeDirectory("C:\\WC30"));
  EXPECT_EQ(paths.CurrentDirectoryText(), "C:\\wc30");
}

}  // namespace
}  // namespace platform
