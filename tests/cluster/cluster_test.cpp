// The shared files on a real distributed file system, through the volume of cluster_fixture.h:
// two FUSE clients that are two machines as far as locks and caches go. Waits run on the real
// clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "getsys/pcboard_record_file.h"
#include "platform/clock.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"
#include "tests/cluster/cluster_fixture.h"
#include "tests/cluster/door_tree.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace clustertest {
namespace {

namespace fs = std::filesystem;

// A lock taken through one client is seen through the other, for every kind of lock and range.
TEST_F(ClusterTest, LocksHoldAcrossTheTwoClients) {
  const std::string name = "LOCKS.DAT";
  {
    std::string bytes(4 * 128, 'x');
    int fd = open(OnClient(1, name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  struct Case {
    const char* what;
    int command;  // how client 1 takes its lock
    short heldType;
    short askedType;
    off_t start;
    off_t length;
    bool conflicts;
  };
  const Case cases[] = {
      {"OFD write, whole file", F_OFD_SETLK, F_WRLCK, F_WRLCK, 0, 0, true},
      {"OFD read against write", F_OFD_SETLK, F_RDLCK, F_WRLCK, 0, 0, true},
      {"OFD read against read", F_OFD_SETLK, F_RDLCK, F_RDLCK, 0, 0, false},
      {"OFD write, the same record", F_OFD_SETLK, F_WRLCK, F_WRLCK, 128, 128, true},
      {"fcntl write, whole file", F_SETLK, F_WRLCK, F_WRLCK, 0, 0, true},
  };
  for (const Case& c : cases) {
    int held = open(OnClient(1, name).c_str(), O_RDWR | O_CLOEXEC);
    struct flock range {};
    range.l_type = c.heldType;
    range.l_whence = SEEK_SET;
    range.l_start = c.start;
    range.l_len = c.length;
    ASSERT_EQ(fcntl(held, c.command, &range), 0) << c.what << ": " << std::strerror(errno);
    int asking = open(OnClient(2, name).c_str(), O_RDWR | O_CLOEXEC);
    struct flock asked = range;
    asked.l_type = c.askedType;
    asked.l_pid = 0;
    const int result = fcntl(asking, F_OFD_SETLK, &asked);
    EXPECT_EQ(result != 0, c.conflicts) << c.what << ": " << std::strerror(errno);
    if (c.conflicts) {
      EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << c.what;
    }
    // Another record than the held one is free.
    if (c.length != 0) {
      asked.l_start = c.start + c.length;
      EXPECT_EQ(fcntl(asking, F_OFD_SETLK, &asked), 0) << c.what;
    }
    // Let go before the close: a FUSE client releases on close in the background.
    asked.l_type = F_UNLCK;
    asked.l_start = 0;
    asked.l_len = 0;
    fcntl(asking, F_OFD_SETLK, &asked);
    range.l_type = F_UNLCK;
    fcntl(held, c.command, &range);
    close(asking);
    close(held);
  }
}

// 8 appenders on each client, all starting on a file neither has yet: every append is
// confirmed, and every record is on the server once and whole.
TEST_F(ClusterTest, SixteenAppendersOnTwoClientsKeepEveryRecordWhole) {
  constexpr int kPerClient = 8;
  constexpr int kRecords = 100;
  const std::string name = "APPEND.BAT";
  auto recordOf = [](int writer, int i) {
    return "VORDIX W" + std::to_string(writer) + " R" + std::to_string(i) +
           std::string(20 + i % 70, '.');
  };
  std::vector<std::function<std::string()>> bodies;
  for (int writer = 0; writer < 2 * kPerClient; ++writer) {
    bodies.push_back([&, writer]() -> std::string {
      const std::string path = OnClient(writer % 2 + 1, name);
      std::string refused;
      for (int i = 0; i < kRecords; ++i) {
        std::string logged;
        if (const int16_t code = Append(path, recordOf(writer, i) + "\r\n", &logged); code != 0) {
          refused += "writer " + std::to_string(writer) + ", record " + std::to_string(i) +
                     ": error " + std::to_string(code) + "; " + logged;
        }
      }
      return refused;
    });
  }
  EXPECT_EQ(InChildren(bodies), "");
  std::map<std::string, int> expected;
  for (int writer = 0; writer < 2 * kPerClient; ++writer) {
    for (int i = 0; i < kRecords; ++i) expected[recordOf(writer, i)] = 1;
  }
  const std::string onServer = ReadAll(OnServer(name));
  std::map<std::string, int> seen;
  for (const std::string& line : testsupport::SplitCrLf(onServer)) ++seen[line];
  EXPECT_TRUE(seen == expected) << name << ": records lost, torn or doubled";
  EXPECT_TRUE(onServer.ends_with("\r\n")) << name;
}

// Callers on both machines whose appends make the same new file at the same moment: one
// client's create finds the file the other has just made (the volume says "exists"), and the
// append still goes through.
TEST_F(ClusterTest, AppendsThatCreateTheSameFileFromBothClientsAtOnceAllGoThrough) {
  constexpr int kPerClient = 4;
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "NEW" + std::to_string(round) + ".BAT";
    std::vector<std::function<std::string()>> bodies;
    for (int writer = 0; writer < 2 * kPerClient; ++writer) {
      bodies.push_back([&, writer]() -> std::string {
        std::string logged;
        const int16_t code = Append(OnClient(writer % 2 + 1, name),
                                    "VORDIX W" + std::to_string(writer) + "\r\n", &logged);
        return code == 0 ? "" : name + ": error " + std::to_string(code) + "; " + logged;
      });
    }
    EXPECT_EQ(InChildren(bodies), "");
    EXPECT_EQ(testsupport::SplitCrLf(ReadAll(OnServer(name))).size(), 2u * kPerClient) << name;
  }
}

// Four real doors on each client sign their callers up at once, twice each: every line once
// and whole, the list the same through both clients.
TEST_F(ClusterTest, FourDoorsOnEachClientSignUpAndEveryLineIsThereOnceAndWhole) {
  using testsupport::DoorProcess;
  using testsupport::TestTerminal;
  ASSERT_TRUE(fs::exists(talverntest::kDoorPath)) << talverntest::kDoorPath << " is not built";
  MakeDoorDirectory(OnClient(1, "bbs"), "C:\\NODE%PCBNODE%\\DOOR.SYS");
  constexpr int kNodes = 8;
  constexpr int kSignUps = 2;
  auto name = [](int node) { return "GFS CALLER " + std::to_string(node); };
  for (int node = 1; node <= kNodes; ++node) WriteDoorSys(OnClient(1, "bbs"), node, name(node));
  std::vector<std::unique_ptr<TestTerminal>> callers;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  std::vector<TestTerminal*> terminals;
  for (int node = 1; node <= kNodes; ++node) {
    callers.push_back(std::make_unique<TestTerminal>());
    terminals.push_back(callers.back().get());
    // Nodes 1-4 on client 1, 5-8 on client 2: the same tree through two machines.
    const std::string tree = OnClient(node <= kNodes / 2 ? 1 : 2, "bbs");
    doors.push_back(DoorOnNode(tree, tree, node, *callers.back()));
    ASSERT_TRUE(doors.back()->Start({callers.back().get()})) << doors.back()->StartError();
  }
  std::vector<size_t> marks(kNodes, 0);
  auto got = [&](int i, std::string_view text) {
    const std::string& received = callers[i]->Received();
    return received.find(text, std::min(marks[i], received.size())) != std::string::npos;
  };
  auto pumpUntil = [&](const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      for (TestTerminal* terminal : terminals) terminal->Pump(5);
    }
    return true;
  };
  auto type = [&](int i, std::string_view keys) {
    marks[i] = callers[i]->Received().size();
    callers[i]->Send(keys);
  };
  for (int i = 0; i < kNodes; ++i) {
    ASSERT_TRUE(pumpUntil([&] { return got(i, talverntest::kEnterPrompt); }))
        << callers[i]->ScreenText();
    type(i, "\r");
  }
  for (int i = 0; i < kNodes; ++i) {
    ASSERT_TRUE(pumpUntil([&] { return got(i, talverntest::kPrompt); }))
        << callers[i]->ScreenText();
  }
  for (int round = 0; round < kSignUps; ++round) {
    for (int i = 0; i < kNodes; ++i) type(i, "A\r");
    for (int i = 0; i < kNodes; ++i) {
      ASSERT_TRUE(pumpUntil([&] {
        return got(i, talverntest::kAdded) && got(i, talverntest::kPrompt);
      })) << callers[i]->ScreenText();
    }
  }
  for (auto& caller : callers) caller->HangUp();
  for (auto& door : doors) EXPECT_TRUE(door->WaitForExit(60000).has_value());

  const std::string onServer = ReadAll(OnServer("bbs/TALVERN.BAT"));
  std::map<std::string, int> seen;
  for (const std::string& line : testsupport::SplitCrLf(onServer)) ++seen[line];
  std::map<std::string, int> expected;
  for (int node = 1; node <= kNodes; ++node) expected[EventLine(name(node))] = kSignUps;
  EXPECT_EQ(seen, expected) << onServer;
  EXPECT_EQ(ReadFromServer(OnClient(1, "bbs/TALVERN.BAT")), onServer);
  EXPECT_EQ(ReadFromServer(OnClient(2, "bbs/TALVERN.BAT")), onServer);
}

// A node killed half way through its line while it holds the lock: the other client's record
// goes through at once, on a line of its own after the tail.
TEST_F(ClusterTest, AWriterKilledHoldingTheLockLeavesATailTheNextRecordDoesNotGlueTo) {
  const std::string name = "KILLED.BAT";
  const std::string whole = "VORDIX GFS A00 C0001          /TALVERN\r\n";
  ASSERT_EQ(Append(OnClient(1, name), whole), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(OnClient(1, name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &range) != 0) _exit(1);
    (void)!write(fd, "VORDIX GFS A01 C000", 19);
    fdatasync(fd);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  const auto killed = std::chrono::steady_clock::now();
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  const std::string next = "VORDIX GFS B02 C0001          /TALVERN\r\n";
  EXPECT_EQ(Append(OnClient(2, name), next), 0);
  // Loose: about a second on an idle machine.
  EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
  EXPECT_EQ(ReadAll(OnServer(name)), whole + "VORDIX GFS A01 C000\r\n" + next);
}

// The server's disk fills up: the append is error 61 and nothing of it stays on the server;
// with room again the next record is a whole line.
TEST_F(ClusterTest, AFullServerDiskIsTakenBackAndTheNextLineIsWhole) {
  const std::string name = "FULL.BAT";
  const std::string first = "VORDIX GFS A01 C0001          /TALVERN\r\n";
  ASSERT_EQ(Append(OnClient(1, name), first), 0);
  {
    // Through client 1, until the server refuses.
    int fd = open(OnClient(1, "FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 16, 'f');
    for (int i = 0; i < 4096; ++i) {
      if (write(fd, block.data(), block.size()) < 0) break;
      if (i % 16 == 15 && fdatasync(fd) != 0) break;
    }
    fdatasync(fd);
    close(fd);
  }
  const std::string big = "VORDIX " + std::string(300 * 1024, 'X') + " /TALVERN\r\n";
  int16_t code = 0;
  for (int i = 0; i < 8 && code == 0; ++i) code = Append(OnClient(2, name), big);
  EXPECT_EQ(code, platform::kDiskFull);
  const std::string kept = ReadAll(OnServer(name));
  ASSERT_EQ(unlink(OnClient(1, "FILLER").c_str()), 0);
  EXPECT_TRUE(kept.ends_with("\r\n")) << kept.size();
  // The server sees the room again at its next look at the disk (every few seconds); until
  // then each try is refused and taken back.
  const std::string next = "VORDIX GFS B02 C0001          /TALVERN\r\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((code = Append(OnClient(2, name), next)) == platform::kDiskFull &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(200'000);
  }
  EXPECT_EQ(code, 0);
  const std::string after = ReadAll(OnServer(name));
  EXPECT_EQ(after, kept + next);
  EXPECT_TRUE(after.starts_with(first));
}

// The caller's record changed on the other machine between calls: each read sees the change
// (the read does not come from the client's cache), so the write-back never undoes it.
TEST_F(ClusterTest, APcboardRecordChangedOnTheOtherClientIsReadFresh) {
  const std::string name = "USERS";
  constexpr int kLength = 400;
  constexpr int kUsers = 16;
  platform::MapEnvironment environment;
  platform::DosPaths paths(environment);
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  const platform::LockWait wait{clock, waiter, {}};
  for (int user = 1; user <= kUsers; ++user) {
    getsys::WriteFixedRecord(paths, OnClient(1, name).string(), kLength, user,
                             std::string(kLength, 'a'), 1, 2, wait);
  }
  int lost = 0;
  for (int user = 1; user <= kUsers; ++user) {
    // This machine reads the record (and so may cache it) ...
    const std::string before =
        getsys::ReadFixedRecord(paths, OnClient(1, name).string(), kLength, user, 1, 2, wait);
    EXPECT_EQ(before, std::string(kLength, 'a'));
    // ... the other one changes the caller's city ...
    const std::string changed = "CITY " + std::to_string(user) + std::string(kLength - 8, 'b');
    getsys::WriteFixedRecord(paths, OnClient(2, name).string(), kLength, user, changed, 1, 2, wait);
    // ... and the next call here reads it as the server has it.
    const std::string after =
        getsys::ReadFixedRecord(paths, OnClient(1, name).string(), kLength, user, 1, 2, wait);
    lost += after.substr(0, changed.size()) != changed;
  }
  EXPECT_EQ(lost, 0);
}

// The door's directory loses its mount under the caller: the sign-up is path not found (76)
// and nothing lands anywhere else (the host's root).
TEST_F(ClusterTest, ALostMountIsPathNotFoundAndNothingIsWrittenAtTheRoot) {
  const std::string volume = directory_->Path() + "/volume";
  ASSERT_EQ(std::system((kVolumeScript + " mount " + volume + " 3").c_str()), 0);
  const fs::path door = directory_->PathOf("volume/client3/door");
  fs::create_directories(door);
  ASSERT_FALSE(fs::exists("/TALVERN.BAT"));
  const std::string result = InChild([&]() -> std::string {
    if (chdir(door.c_str()) != 0) return "chdir failed";
    const std::string lazy = "umount -l " + volume + "/client3";
    if (std::system(lazy.c_str()) != 0) return "umount failed";
    const int16_t code = Append("TALVERN.BAT", "VORDIX GFS A01 C0001 /TALVERN\r\n");
    if (code != platform::kPathNotFound) return "error " + std::to_string(code) + ", not 76";
    return "";
  });
  EXPECT_EQ(result, "");
  EXPECT_FALSE(fs::exists("/TALVERN.BAT"));
  EXPECT_FALSE(fs::exists("/LINTEL.ERR"));
}

}  // namespace
}  // namespace clustertest
