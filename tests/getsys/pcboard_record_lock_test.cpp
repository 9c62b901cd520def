// The PCBoard record writes of nodes sharing one user file: each locks only its caller's
// record, so two nodes write at once and every other byte stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "getsys/pcboard_record_file.h"
#include "platform/clock.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"
#include "tests/support/temp_directory.h"

namespace getsys {
namespace {

// Each test starts from a fresh USERS file of ten records, has WriteFixedRecord overwrite one or
// two of them, and compares the whole file with an expected copy built in memory. The first test
// runs two real processes on the system clock. The other two hold a lock through a second
// descriptor in the same process and run the wait on a manual clock. Record numbers count from 1,
// so record n starts at byte (n - 1) * kLength.
constexpr int kLength = 400;
constexpr int kRecords = 10;

// The stamp replaces as many fill bytes as it has digits, so the length stays 400: Record('X', 12)
// is "12" and then 398 X's. It tells one round's write from another's.
std::string Record(char fill, int round) {
  std::string record(kLength, fill);
  const std::string stamp = std::to_string(round);
  record.replace(0, stamp.size(), stamp);
  return record;
}

class PcboardRecordLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each record gets its own letter, 'a' to 'j', so bytes written into the wrong record show in
    // the compare.
    for (int i = 0; i < kRecords; ++i)
      original_ += std::string(kLength, static_cast<char>('a' + i));
    dir_.WriteFile("USERS", original_);
  }
  std::string Path() const { return dir_.PathOf("USERS").string(); }

  testsupport::TempDirectory dir_;
  platform::MapEnvironment env_;
  // Built from env_, so env_ must stay declared above it: members are initialized in declaration
  // order.
  platform::DosPaths paths_{env_};
  std::string original_;
};

TEST_F(PcboardRecordLockTest, TwoNodesWritingDifferentRecordsAtOnceChangeOnlyThose) {
  constexpr int kRounds = 300;
  const std::vector<std::pair<int, char>> writers{{3, 'X'}, {7, 'Y'}};
  std::vector<pid_t> children;
  for (auto [recordNumber, fill] : writers) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::SystemClock clock;
      platform::PollWaiter waiter(clock);
      const platform::LockWait wait{clock, waiter, {}};
      int status = 0;
      for (int round = 1; round <= kRounds; ++round) {
        // One failed write marks the child as failed, yet the remaining rounds still run and keep
        // competing with the other writer.
        try {
          WriteFixedRecord(paths_, Path(), kLength, recordNumber, Record(fill, round), 1, 2, wait);
        } catch (const platform::RunTimeError&) {
          status = 1;
        }
      }
      // The child must end here, or it would go on through the fork loop and the parent's checks.
      // _exit also skips destructors and exit handlers, leaving the fixture to the parent.
      _exit(status);
    }
    children.push_back(pid);
  }
  // Both writers must have ended before the file is read, or the compare could see a round before
  // the last.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string expected = original_;
  for (auto [recordNumber, fill] : writers) {
    // Record 3 is at offset 800 and record 7 at 2400, each holding the stamp of the final round,
    // 300.
    expected.replace(static_cast<size_t>(recordNumber - 1) * kLength, kLength,
                     Record(fill, kRounds));
  }
  EXPECT_EQ(dir_.ReadFile("USERS"), expected);
}

TEST_F(PcboardRecordLockTest, AnotherNodesLockOnARecordHoldsBackOnlyThatRecord) {
  int other = open(Path().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // Zeroed because the F_OFD_ commands require l_pid to be 0.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 2 * kLength;
  range.l_len = kLength;
  // An open file description lock belongs to the descriptor's open file, not to the process, so it
  // conflicts with locks taken through another open in this same process. SETLK fails at once
  // instead of waiting.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &range), 0) << std::strerror(errno);

  platform::ManualClock clock;
  platform::ManualWaiter waiter(clock);
  std::vector<std::string> told;
  const platform::LockWait wait{clock, waiter,
                                [&](const std::string& text) { told.push_back(text); }};
  // Record 4 is not in the held range: written at once.
  WriteFixedRecord(paths_, Path(), kLength, 4, Record('Z', 1), 1, 2, wait);
  EXPECT_TRUE(told.empty());
  // Record 3 is: the bound passes, error 70, the record as it was.
  const int64_t before = clock.MonotonicMs();
  try {
    WriteFixedRecord(paths_, Path(), kLength, 3, Record('Q', 1), 1, 2, wait);
    ADD_FAILURE() << "written under another node's lock";
  } catch (const platform::RunTimeError& error) {
    EXPECT_EQ(error.code, platform::kPermissionDenied);
    EXPECT_EQ(error.location, 2);
  }
  // Exact equality is possible because only the manual clock counts the time.
  EXPECT_EQ(clock.MonotonicMs() - before, platform::kLockWaitMs);
  // The caller is told once for the whole wait, not once per try.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("USERS"), std::string::npos);
  close(other);

  std::string expected = original_;
  // Only record 4, at offset 1200, differs; the refused 'Q' write left nothing behind.
  expected.replace(3 * kLength, kLength, Record('Z', 1));
  EXPECT_EQ(dir_.ReadFile("USERS"), expected);
}

TEST_F(PcboardRecordLockTest, AWholeFileRewriteWaitsForAnyLockOnTheFile) {
  int other = open(Path().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct flock range {};
  // A shared lock is enough to refuse the exclusive lock a write needs.
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 5 * kLength;
  // A single byte at offset 2000, the start of record 6, lies far from record 1, so only a lock
  // over the whole file can run into it.
  range.l_len = 1;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &range), 0) << std::strerror(errno);
  platform::ManualClock clock;
  platform::ManualWaiter waiter(clock);
  const platform::LockWait wait{clock, waiter, {}};
  try {
    WriteFixedRecord(paths_, Path(), kLength, 1, Record('P', 1), 1, 2, wait, RecordLock::WholeFile);
    ADD_FAILURE() << "rewritten under another node's lock";
  } catch (const platform::RunTimeError& error) {
    EXPECT_EQ(error.code, platform::kPermissionDenied);
  }
  // Closing the only descriptor of that open file drops its lock, so the same call now goes
  // through.
  close(other);
  WriteFixedRecord(paths_, Path(), kLength, 1, Record('P', 1), 1, 2, wait, RecordLock::WholeFile);
  std::string expected = original_;
  expected.replace(0, kLength, Record('P', 1));
  EXPECT_EQ(dir_.ReadFile("USERS"), expected);
}

}  // namespace
}  // namespace getsys
