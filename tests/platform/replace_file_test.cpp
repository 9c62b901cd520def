// The drop file's write-back wherever the BBS keeps the file: behind links, on a mount of its
// own, owned by another user, in a directory the door may not write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

// Used as plain numbers in chown, setgid and setuid, so no account has to be looked up.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A set makes the comparison independent of the order in which the directory is read, and one file
// too many shows as a difference.
std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Follows links, so a symlink gives its target's data. EXPECT is used because ASSERT can't stand
// in a function that returns a value; after a failure the zeroed struct is returned.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

// A pid that is surely not running: a child that has ended and been reaped.
pid_t EndedPid() {
  // The child leaves with _exit so that it neither runs the test program's exit handlers nor
  // flushes its copied buffers. Until waitpid reaps it, the ended child still holds its pid and
  // would look alive.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  // The BBS's own file, outside the node directory the door is given.
  std::string Bbs() const { return dir_.Path() + "/bbs/DOOR.SYS"; }
  std::string Node() const { return dir_.Path() + "/node/DOOR.SYS"; }

  testsupport::TempDirectory dir_;
  MapEnvironment env_;
  // Built from env_, so it has to be declared after it: members are initialised in the order of
  // declaration.
  DosPaths paths_{env_};
};

// The ways in which node/DOOR.SYS leads to the BBS's file. OtherOwner and UnwritableDirectory also
// go through a symlink; what differs there is who may write.
enum class Place { Symlink, HardLink, OtherOwner, UnwritableDirectory, OwnMount };

struct PlaceCase {
  const char* name;
  Place place;
};

class ReplaceFilePlaceTest : public ReplaceFileTest,
                             public ::testing::WithParamInterface<PlaceCase> {};

// The file the BBS reads gets the new contents and keeps its owner, group and mode.
TEST_P(ReplaceFilePlaceTest, TheBbsFileGetsTheNewContentsAndKeepsItsOwnerAndMode) {
  const Place place = GetParam().place;
  const bool root = geteuid() == 0;
  dir_.WriteFile("bbs/DOOR.SYS", "OLD\r\n");
  dir_.MakeDirectory("node");
  // Set explicitly so that a file newly made with default permissions would fail the mode check at
  // the end.
  ASSERT_EQ(chmod(Bbs().c_str(), 0640), 0);
  bool asNobody = false;
  switch (place) {
    case Place::Symlink:
      // A relative target is resolved from the link's own directory, node, and not from the
      // working directory.
      ASSERT_EQ(symlink("../bbs/DOOR.SYS", Node().c_str()), 0);
      break;
    case Place::HardLink:
      ASSERT_EQ(link(Bbs().c_str(), Node().c_str()), 0);
      break;
    case Place::OtherOwner:
      if (!root) GTEST_SKIP() << "giving a file to another user needs root";
      ASSERT_EQ(chown(Bbs().c_str(), kNobody, kNogroup), 0);
      ASSERT_EQ(symlink(Bbs().c_str(), Node().c_str()), 0);
      break;
    case Place::UnwritableDirectory:
      ASSERT_EQ(symlink(Bbs().c_str(), Node().c_str()), 0);
      // With no write permission here, no new file can be made or renamed beside DOOR.SYS, so the
      // contents have to go into the existing file.
      ASSERT_EQ(chmod((dir_.Path() + "/bbs").c_str(), 0555), 0);
      // Root writes any directory: the door then runs as nobody, who owns only the file.
      if (root) {
        ASSERT_EQ(chown(Bbs().c_str(), kNobody, kNogroup), 0);
        // Lets nobody pass through the temporary directory, whatever mode it was made with.
        ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
        asNobody = true;
      }
      break;
    case Place::OwnMount:
      // The order matters: the process first gets its own mount namespace, and then marks all
      // mounts private in it, so the bind mount below does not spread to the rest of the system.
      if (!root || unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "this test may not mount (needs root and a mount namespace)";
      }
      // A bind mount of a file needs an existing file to cover. Once mounted, the name can't be
      // replaced by a rename.
      dir_.WriteFile("node/DOOR.SYS", "");
      ASSERT_EQ(mount(Bbs().c_str(), Node().c_str(), nullptr, MS_BIND, nullptr), 0);
      break;
  }
  // Taken after the switch, because some cases change the owner there.
  const struct stat before = StatOf(Bbs());
  // The case differs from the names on disk, node/DOOR.SYS, so the write-back must also find the
  // file as DOS would.
  const std::string name = dir_.Path() + "/NODE/door.sys";

  if (asNobody) {
    // Giving up root can't be undone, so it happens in a child and the test itself can still clean
    // up. Test failures recorded in the child would be lost; its result comes back as the exit
    // status.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first: after setuid the process no longer has the right to change it.
      if (setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(2);
      try {
        ReplaceFileAtomically(paths_, name, "NEW CONTENTS\r\n", 9);
      } catch (const RunTimeError& error) {
        _exit(error.code);
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the error code the write-back gave";
  } else {
    ReplaceFileAtomically(paths_, name, "NEW CONTENTS\r\n", 9);
  }

  EXPECT_EQ(*dir_.ReadFile("bbs/DOOR.SYS"), "NEW CONTENTS\r\n");
  EXPECT_EQ(*dir_.ReadFile("node/DOOR.SYS"), "NEW CONTENTS\r\n");
  const struct stat after = StatOf(Bbs());
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // lstat looks at the name itself, where stat would report the link's target.
  struct stat node {};
  ASSERT_EQ(lstat(Node().c_str(), &node), 0);
  if (place == Place::HardLink) {
    // A rename over one of the two names would have split them into separate files, with different
    // inodes and a link count of 1.
    EXPECT_EQ(node.st_ino, after.st_ino) << "still one file";
    EXPECT_EQ(after.st_nlink, 2u);
  } else if (place != Place::OwnMount) {
    EXPECT_TRUE(S_ISLNK(node.st_mode)) << "the link stays a link";
  }
  // No half-written or temporary file may stay beside the BBS's file.
  EXPECT_EQ(NamesIn(dir_.Path() + "/bbs"), std::set<std::string>{"DOOR.SYS"});
  // The mount and the read-only mode are undone here so that the temporary tree can be deleted.
  if (place == Place::OwnMount) umount2(Node().c_str(), MNT_DETACH);
  chmod((dir_.Path() + "/bbs").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Places, ReplaceFilePlaceTest,
                         ::testing::Values(PlaceCase{"Symlinked", Place::Symlink},
                                           PlaceCase{"HardLinked", Place::HardLink},
                                           PlaceCase{"OwnedByAnotherUser", Place::OtherOwner},
                                           PlaceCase{"InADirectoryTheDoorMayNotWrite",
                                                     Place::UnwritableDirectory},
                                           PlaceCase{"MountedOnItsOwn", Place::OwnMount}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplaceFileTest, ANameLeadingToAFifoOrDirectoryIsNeverReplaced) {
  dir_.MakeDirectory("node");
  ASSERT_EQ(mkfifo((dir_.Path() + "/FIFO").c_str(), 0666), 0);
  // A plain open of a FIFO for writing waits for a reader, and there is none here, so the kind of
  // file has to be found out before such an open.
  ASSERT_EQ(symlink("../FIFO", Node().c_str()), 0);
  try {
    ReplaceFileAtomically(paths_, Node(), "X", 9);
    ADD_FAILURE() << "replaced";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, kPathFileAccessError);
  }
  struct stat info {};
  ASSERT_EQ(lstat((dir_.Path() + "/FIFO").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(ReplaceFileTest, ADanglingLinksTargetIsCreated) {
  dir_.MakeDirectory("bbs");
  dir_.MakeDirectory("node");
  // The target does not exist yet. The new file must appear there, in bbs, and be readable from
  // that path.
  ASSERT_EQ(symlink(Bbs().c_str(), Node().c_str()), 0);
  ReplaceFileAtomically(paths_, Node(), "NEW\r\n", 9);
  EXPECT_EQ(*dir_.ReadFile("bbs/DOOR.SYS"), "NEW\r\n");
}

// New files left by a write-back killed before its rename are removed by the next one; those
// of a writer still running, and files of other names, stay.
TEST_F(ReplaceFileTest, LeftoversOfEndedWriteBacksAreRemoved) {
  dir_.WriteFile("node/DOOR.SYS", "OLD\r\n");
  const std::string ended = std::to_string(EndedPid());
  // Near misses that must survive: a running pid, no pid mark, a suffix of seven characters
  // instead of six, and another file's name in front.
  const std::set<std::string> kept = {
      "DOOR.SYS",
      "DOOR.SYS.lintel-1.Ab12Cd",  // pid 1 always runs
      "DOOR.SYS.backup",
      "DOOR.SYS.lintel-" + ended + ".toolong",
      "OTHER.SYS.lintel-" + ended + ".Ab12Cd",
  };
  for (const std::string& name : kept) {
    if (name != "DOOR.SYS") dir_.WriteFile("node/" + name, "partial");
  }
  dir_.WriteFile("node/DOOR.SYS.lintel-" + ended + ".Ab12Cd", "part");
  // The test's own pid is running, yet this file must go too: a live pid protects the files of
  // other processes, not those of the caller.
  dir_.WriteFile("node/DOOR.SYS.lintel-" + std::to_string(getpid()) + ".zZ9yY8", "part");

  ReplaceFileAtomically(paths_, Node(), "NEW\r\n", 9);
  EXPECT_EQ(*dir_.ReadFile("node/DOOR.SYS"), "NEW\r\n");
  EXPECT_EQ(NamesIn(dir_.Path() + "/node"), kept);
}

}  // namespace
}  // namespace platform
