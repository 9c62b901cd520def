// The door end to end with drop files where BBS machines keep them: no file at all in its
// place (a FIFO, a device, a socket), a line without end, behind links, on a mount of its own,
// owned by another user, in a directory the door may not write, beside a killed write-back's
// leftover. Each call is cut short by a hang-up at the banner, which writes the drop file back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

// Generous: only a safety net for a door that would hang.
constexpr int kWaitMs = 30000;
// A door past this has read far more than any drop file holds.
constexpr long kMemoryLimitKb = 1L << 20;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

long ResidentKbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class DropFilePlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    doorSys_ = *directory_.ReadFile("node1/DOOR.SYS");
  }

  // "talvern TALVERN.CFG /FD" in the set-up's directory, the caller on COM1; `runAs` words
  // go before the program (to run it as another user, on the real clock: libfaketime's
  // shared state, made by the starter as root, is not the other user's).
  void StartDoor(std::vector<std::string> runAs = {}) {
    const bool fastClock = runAs.empty();
    std::vector<std::string> args = std::move(runAs);
    args.insert(args.end(), {kDoorPath, "TALVERN.CFG", "/FD"});
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = "none";
    env.insert(extraEnv_.begin(), extraEnv_.end());
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    if (fastClock) door_->UseFaketime(kFastClock);
    ASSERT_TRUE(door_->Start({&caller_})) << door_->StartError();
  }

  // The exit code; nothing when the door still ran at the time-out or grew past the memory
  // limit (it is killed then).
  std::optional<int> WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto code = door_->WaitForExitPumping(100, {&caller_})) return code;
      if (long kb = ResidentKbOf(door_->Pid()); kb > kMemoryLimitKb) {
        door_->Kill();
        ADD_FAILURE() << "the door grew to " << kb << " kB";
        return std::nullopt;
      }
    }
    door_->Kill();
    ADD_FAILURE() << "the door still ran after " << kWaitMs << " ms";
    return std::nullopt;
  }

  // The caller hangs up at the banner: the call ends as on a dropped carrier.
  void HangUpAtTheBanner() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (caller_.Received().find("LOADING TALVERN...") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << door_->Output();
      caller_.Pump(50);
    }
    caller_.HangUp();
    EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  }

  // LINTEL.ERR holds the one line of error `code`, naming the caller's DOOR.SYS.
  void ExpectError(int code) {
    const std::string errors = directory_.ReadFile("LINTEL.ERR").value_or("(none)");
    const std::regex line("Lintel: ERROR # [ -]" + std::to_string(code) +
                          "  in Line -?[0-9]+  ON [0-9-]{10} AT [0-9:]{8} FILE " +
                          directory_.Path() + "/node1/DOOR.SYS\r\n");
    EXPECT_TRUE(std::regex_match(errors, line)) << errors;
  }

  // `path` holds the door's write-back of the BBS's DOOR.SYS: the same lines, the last
  // call's date in the record's form, the minutes left of this call.
  void ExpectWrittenBack(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> given = testsupport::SplitCrLf(doorSys_);
    std::vector<std::string> written = testsupport::SplitCrLf(bytes);
    ASSERT_EQ(written.size(), given.size()) << bytes;
    EXPECT_EQ(written[16], "12-20-26") << "the new value";
    written[18] = given[18];
    given[16] = written[16];
    EXPECT_EQ(written, given);
  }

  TempDirectory directory_{"talvern-places"};
  TestTerminal caller_;
  std::string doorSys_;
  std::map<std::string, std::string> extraEnv_;
  std::unique_ptr<DoorProcess> door_;
};

// No file in the drop file's place: "File not found" (53) at once, nothing read, nothing
// written back, and the door ends.
enum class NoFile { Fifo, Zeros, Socket };

struct NoFileCase {
  const char* name;
  NoFile kind;
};

class DropFileNoFileTest : public DropFilePlacesTest,
                           public ::testing::WithParamInterface<NoFileCase> {};

TEST_P(DropFileNoFileTest, IsFileNotFoundAndTheDoorEnds) {
  const fs::path doorSys = directory_.PathOf("node1/DOOR.SYS");
  fs::remove(doorSys);
  int listener = -1;
  switch (GetParam().kind) {
    case NoFile::Fifo:
      ASSERT_EQ(mkfifo(doorSys.c_str(), 0666), 0);
      break;
    case NoFile::Zeros:
      fs::create_symlink("/dev/zero", doorSys);
      break;
    case NoFile::Socket: {
      listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", doorSys.c_str());
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(listen(listener, 1), 0);
      break;
    }
  }
  const auto typeBefore = fs::symlink_status(doorSys).type();
  StartDoor();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectError(53);
  EXPECT_EQ(fs::symlink_status(doorSys).type(), typeBefore) << "nothing written back";
  if (listener >= 0) close(listener);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DropFileNoFileTest,
                         ::testing::Values(NoFileCase{"Fifo", NoFile::Fifo},
                                           NoFileCase{"DevZero", NoFile::Zeros},
                                           NoFileCase{"UnixSocket", NoFile::Socket}),
                         [](const auto& info) { return std::string(info.param.name); });

// 100 MB without a line end after the first line: error 14 after 32767 bytes of it, never
// the whole line in memory.
TEST_F(DropFilePlacesTest, AHundredMegabyteLineIsErrorFourteenWithoutReadingItAll) {
  directory_.WriteFile("node1/DOOR.SYS", "COM1:\r\n");
  ASSERT_EQ(truncate(directory_.PathOf("node1/DOOR.SYS").c_str(), 100L << 20), 0);
  StartDoor();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectError(14);
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 100L << 10) << "kB at the door's peak";
}

// An empty or binary DOOR.SYS is no drop file: "Error reading System File!!", error 53 at
// DOOR.SYS's location, and the file stays as the BBS left it.
TEST_F(DropFilePlacesTest, AnEmptyOrBinaryDoorSysIsTheErrorAndStaysAsItWas) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37 + 11) % 256);
  binary[0] = '\x01';
  extraEnv_["LINTEL_LOG"] = directory_.PathOf("door.log").string();
  for (const std::string& bytes : {std::string(), binary}) {
    SCOPED_TRACE(bytes.size());
    fs::remove(directory_.PathOf("LINTEL.ERR"));
    directory_.WriteFile("node1/DOOR.SYS", bytes);
    StartDoor();
    EXPECT_EQ(WaitForExit(), 0) << door_->Output();
    const std::string errors = directory_.ReadFile("LINTEL.ERR").value_or("(none)");
    EXPECT_NE(errors.find("ERROR #  53  in Line 30 "), std::string::npos) << errors;
    const std::string log = directory_.ReadFile("door.log").value_or("");
    EXPECT_NE(log.find("Error reading System File!!"), std::string::npos) << log;
    EXPECT_EQ(directory_.ReadFile("node1/DOOR.SYS"), bytes) << "nothing written back";
    EXPECT_EQ(caller_.Received().find("LOADING"), std::string::npos);
  }
}

// A write-back killed between its new file and the rename left that file beside DOOR.SYS:
// the next call's write-back removes it.
TEST_F(DropFilePlacesTest, AKilledWriteBacksLeftoverIsGoneAfterTheNextCall) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string leftover = "node1/DOOR.SYS.lintel-" + std::to_string(ended) + ".Qx81Zb";
  directory_.WriteFile(leftover, doorSys_.substr(0, 40));
  StartDoor();
  HangUpAtTheBanner();
  ExpectWrittenBack(directory_.PathOf("node1/DOOR.SYS"));
  EXPECT_FALSE(directory_.Exists(leftover));
  EXPECT_TRUE(directory_.Exists("node1/DOOR.SYS"));
}

// Where the BBS keeps the file: its own file gets the new values and keeps owner and mode.
enum class Place { Symlink, HardLink, OtherOwner, UnwritableDirectory, OwnMount };

struct PlaceCase {
  const char* name;
  Place place;
};

class DropFilePlaceTest : public DropFilePlacesTest,
                          public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DropFilePlaceTest, TheBbsFileGetsTheNewValuesAndKeepsOwnerAndMode) {
  const Place place = GetParam().place;
  const bool root = geteuid() == 0;
  // A mount of our own stays in a namespace of this test's own (taken before anything runs).
  if (place == Place::OwnMount &&
      (!root || unshare(CLONE_NEWNS) != 0 ||
       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
    GTEST_SKIP() << "this test may not mount (needs root and a mount namespace)";
  }
  const fs::path node = directory_.PathOf("node1/DOOR.SYS");
  fs::path bbs = directory_.PathOf("bbs/DOOR.SYS");
  directory_.WriteFile("bbs/DOOR.SYS", doorSys_);
  ASSERT_EQ(chmod(bbs.c_str(), 0640), 0);
  fs::remove(node);
  std::vector<std::string> runAs;
  switch (place) {
    case Place::Symlink:
      fs::create_symlink("../bbs/DOOR.SYS", node);
      break;
    case Place::HardLink:
      fs::create_hard_link(bbs, node);
      break;
    case Place::OtherOwner:
      if (!root) GTEST_SKIP() << "giving the file to another user needs root";
      ASSERT_EQ(chown(bbs.c_str(), kNobody, kNogroup), 0);
      fs::create_symlink(bbs, node);
      break;
    case Place::UnwritableDirectory:
      bbs = node;
      fs::rename(directory_.PathOf("bbs/DOOR.SYS"), node);
      ASSERT_EQ(chmod(directory_.PathOf("node1").c_str(), 0555), 0);
      if (root) {
        // Root may write any directory: the door runs as nobody, who owns only the file.
        ASSERT_EQ(chown(node.c_str(), kNobody, kNogroup), 0);
        ASSERT_EQ(chmod(directory_.Path().c_str(), 0777), 0);
        ASSERT_EQ(chmod(caller_.SlavePath().c_str(), 0666), 0);
        runAs = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                 "--regid=" + std::to_string(kNogroup), "--clear-groups", "--"};
        if (!fs::exists(runAs[0])) GTEST_SKIP() << "no setpriv to run the door as nobody";
      }
      break;
    case Place::OwnMount:
      directory_.WriteFile("node1/DOOR.SYS", "");
      ASSERT_EQ(mount(bbs.c_str(), node.c_str(), nullptr, MS_BIND, nullptr), 0);
      break;
  }
  struct stat before {};
  ASSERT_EQ(stat(bbs.c_str(), &before), 0);

  StartDoor(runAs);
  HangUpAtTheBanner();

  ExpectWrittenBack(bbs);
  struct stat after {};
  ASSERT_EQ(stat(bbs.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (place == Place::Symlink || place == Place::OtherOwner) {
    EXPECT_TRUE(fs::is_symlink(node)) << "the link stays";
  }
  if (place == Place::HardLink) {
    EXPECT_EQ(fs::hard_link_count(bbs), 2u);
  }
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR")) << directory_.ReadFile("LINTEL.ERR").value_or("");
  if (place == Place::OwnMount) umount2(node.c_str(), MNT_DETACH);
  chmod(directory_.PathOf("node1").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Places, DropFilePlaceTest,
                         ::testing::Values(PlaceCase{"Symlinked", Place::Symlink},
                                           PlaceCase{"HardLinked", Place::HardLink},
                                           PlaceCase{"OwnedByAnotherUser", Place::OtherOwner},
                                           PlaceCase{"InADirectoryTheDoorMayNotWrite",
                                                     Place::UnwritableDirectory},
                                           PlaceCase{"MountedOnItsOwn", Place::OwnMount}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
