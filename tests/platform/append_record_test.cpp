#include "platform/dos/append_record.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/environment.h"
#include "platform/file_close_watch.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"
#include "tests/support/in_child.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

using testsupport::InChild;

constexpr int16_t kAt = 9;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(none)";
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

void WriteAllTo(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class AppendRecordTest : public ::testing::Test {
 protected:
  std::string At(const std::string& relative) const { return dir_.Path() + "/" + relative; }

  // The error number an append gives, 0 when it succeeds.
  int16_t Append(const std::string& path, const std::string& record, AppendOptions options = {}) {
    try {
      AppendRecord(paths_, path, record, kAt, wait_, options);
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.location, kAt);
      return error.code;
    }
    return 0;
  }

  testsupport::TempDirectory dir_;
  MapEnvironment env_;
  DosPaths paths_{env_};
  ManualClock clock_;
  ManualWaiter waiter_{clock_};
  std::vector<std::string> told_;
  LockWait wait_{clock_, waiter_, [this](const std::string& text) { told_.push_back(text); }};
};

// A full disk while `room` bytes of an append still fit, for every room from none to all but
// one byte of the record: the append gives error 61 and leaves the old file whole, and once
// space is back the next append is a whole line after it. `prepare` writes the old file,
// leaves exactly `room` bytes of room past it and gives back the old file; `freeSpace` gives
// space back. Gives back the failures, empty when there were none.
std::string CutAtEveryOffset(const std::string& path, const std::string& record,
                             const std::function<std::string(size_t room)>& prepare,
                             const std::function<void()>& freeSpace) {
  MapEnvironment env;
  DosPaths paths(env);
  SystemClock clock;
  PollWaiter waiter(clock);
  const LockWait wait{clock, waiter, {}};
  std::ostringstream failures;
  for (size_t room = 0; room < record.size(); ++room) {
    const std::string old = prepare(room);
    int16_t code = 0;
    try {
      AppendRecord(paths, path, record, kAt, wait);
    } catch (const RunTimeError& error) {
      code = error.code;
    }
    if (code != kDiskFull) failures << "room " << room << ": error " << code << "; ";
    if (ReadAll(path) != old) failures << "room " << room << ": the old file changed; ";
    freeSpace();
    const std::string next = "VORDIX JANE ROE      /TALVERN\r\n";
    try {
      AppendRecord(paths, path, next, kAt, wait);
    } catch (const RunTimeError& error) {
      failures << "room " << room << ": the next append gave error " << error.code << "; ";
    }
    if (ReadAll(path) != old + next) failures << "room " << room << ": next line not whole; ";
  }
  return failures.str();
}

const std::string kOldList = "VORDIX JOHN DOE      /TALVERN\r\nVORDIX MARY MAJOR    /TALVERN\r\n";
const std::string kRecord = "VORDIX RICHARD ROE   /TALVERN\r\n";

TEST_F(AppendRecordTest, AFileSizeLimitAtEveryOffsetLeavesTheOldFileWhole) {
  const std::string path = At("TALVERN.BAT");
  auto limit = [](rlim_t bytes) {
    struct rlimit value {
      bytes, RLIM_INFINITY
    };
    setrlimit(RLIMIT_FSIZE, &value);
  };
  std::string failures = InChild([&] {
    // A write past the limit fails with EFBIG instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    return CutAtEveryOffset(
        path, kRecord,
        [&](size_t room) {
          WriteAllTo(path, kOldList);
          limit(kOldList.size() + room);
          return kOldList;
        },
        [&] { limit(RLIM_INFINITY); });
  });
  EXPECT_EQ(failures, "");
}

TEST_F(AppendRecordTest, AFullTmpfsAtEveryOffsetLeavesTheOldFileWhole) {
  const std::string mountPoint = At("small");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  const std::string path = mountPoint + "/TALVERN.BAT";
  const std::string filler = mountPoint + "/FILLER";
  std::string failures = InChild([&]() -> std::string {
    // A mount of the child's own, gone with it; where mounts are not allowed (CI without the
    // right), the file-size limit case above stands for it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return "SKIP";
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::string result = CutAtEveryOffset(
        path, kRecord,
        [&](size_t room) {
          unlink(filler.c_str());
          // The old file ends `room` bytes before the end of its last page; the filler takes
          // every other page.
          std::string old = kOldList + std::string(2 * page - kOldList.size() - room - 2, 'x');
          old += "\r\n";
          WriteAllTo(path, old);
          int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          const std::string block(page, 'f');
          while (write(fd, block.data(), block.size()) > 0) {
          }
          while (write(fd, "f", 1) > 0) {
          }
          close(fd);
          return old;
        },
        [&] { unlink(filler.c_str()); });
    umount(mountPoint.c_str());
    return result;
  });
  if (failures == "SKIP") GTEST_SKIP() << "no tmpfs mount allowed here";
  EXPECT_EQ(failures, "");
}

// Every node writing at once, and O_APPEND off, as a network file system would give no
// atomic append: the lock alone keeps every record whole and present once.
TEST_F(AppendRecordTest, SixteenWritersWithoutOAppendKeepEveryRecordWhole) {
  constexpr int kWriters = 16;
  constexpr int kRecords = 500;
  const std::string path = At("TALVERN.LOG");
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SystemClock clock;
      PollWaiter waiter(clock);
      const LockWait wait{clock, waiter, {}};
      int status = 0;
      for (int i = 0; i < kRecords; ++i) {
        try {
          AppendRecord(paths_, path,
                       "NODE " + std::to_string(writer) + " RECORD " + std::to_string(i) +
                           std::string(60, '.') + "\r\n",
                       kAt, wait, AppendOptions{.appendFlag = false});
        } catch (const RunTimeError&) {
          status = 1;
        }
      }
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<std::string, int> seen;
  std::istringstream lines(ReadAll(path));
  for (std::string line; std::getline(lines, line);) ++seen[line];
  EXPECT_EQ(seen.size(), size_t{kWriters * kRecords});
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kRecords; ++i) {
      const std::string line = "NODE " + std::to_string(writer) + " RECORD " + std::to_string(i) +
                               std::string(60, '.') + "\r";
      ASSERT_EQ(seen[line], 1) << line;
    }
  }
}

// Another node's lock on the file, taken on a description of its own.
class HeldLock {
 public:
  HeldLock(const std::string& path, short type, off_t start = 0, off_t length = 0)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &range), 0) << std::strerror(errno);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Lets go of the lock and keeps the file open, as a holder of a record's lock may.
  void Unlock() {
    struct flock range {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &range), 0) << std::strerror(errno);
  }

 private:
  int fd_;
};

// The manual wait that lets the other node's lock go at its `releaseAt`-th sleep.
class ReleasingWaiter final : public Waiter {
 public:
  ReleasingWaiter(ManualClock& clock, HeldLock& lock, int releaseAt)
      : inner_(clock), lock_(lock), releaseAt_(releaseAt) {}
  void WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) override {
    WaitUntil(deadlineMs, std::vector<Watch>(watches));
  }
  void WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) override {
    if (++waits_ == releaseAt_) lock_.Release();
    inner_.WaitUntil(deadlineMs, watches);
  }
  int Waits() const { return waits_; }

 private:
  ManualWaiter inner_;
  HeldLock& lock_;
  int releaseAt_;
  int waits_ = 0;
};

TEST_F(AppendRecordTest, ALockHeldElsewhereIsWaitedForThenTheRecordIsWrittenWhole) {
  const std::string path = At("TALVERN.BAT");
  WriteAllTo(path, kOldList);
  HeldLock other(path, F_WRLCK);
  ReleasingWaiter waiter(clock_, other, 5);
  const LockWait wait{clock_, waiter, [this](const std::string& text) { told_.push_back(text); }};
  const int64_t before = clock_.MonotonicMs();
  AppendRecord(paths_, path, kRecord, kAt, wait);
  EXPECT_EQ(ReadAll(path), kOldList + kRecord);
  EXPECT_EQ(waiter.Waits(), 5);
  EXPECT_LT(clock_.MonotonicMs() - before, kLockWaitMs);
  EXPECT_TRUE(told_.empty());
}

// The manual wait that also sees real closes of files: at its first sleep the other node lets
// go (closing its file or only unlocking it), and a watched descriptor that is ready then ends
// the sleep at once; otherwise the manual clock moves to the deadline.
class CloseSeeingWaiter final : public Waiter {
 public:
  CloseSeeingWaiter(ManualClock& clock, HeldLock& lock, bool closes)
      : clock_(clock), lock_(lock), closes_(closes) {}
  void WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) override {
    WaitUntil(deadlineMs, std::vector<Watch>(watches));
  }
  void WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) override {
    if (++waits_ == 1) closes_ ? lock_.Release() : lock_.Unlock();
    std::vector<pollfd> fds;
    for (const Watch& watch : watches) {
      if (watch.source != nullptr) fds.push_back(pollfd{watch.source->PollDescriptor(), POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), 0) > 0) return;
    clock_.AdvanceMs(deadlineMs - clock_.MonotonicMs());
  }
  FileCloseWatch* FileCloses() override { return &fileCloses_; }
  int Waits() const { return waits_; }

 private:
  ManualClock& clock_;
  HeldLock& lock_;
  bool closes_;
  FileCloseWatch fileCloses_;
  int waits_ = 0;
};

// A holder on this machine that closes the file wakes the waiting append at once; one that
// keeps the file open is seen at the next try, a pause later.
TEST_F(AppendRecordTest, AHolderClosingTheFileWakesTheLockWaitAtOnce) {
  struct Case {
    bool closes;
    int64_t waitedMs;
  };
  for (const Case& c : {Case{true, 0}, Case{false, 1}}) {
    const std::string path = At("TALVERN.BAT");
    WriteAllTo(path, kOldList);
    HeldLock other(path, F_WRLCK);
    CloseSeeingWaiter waiter(clock_, other, c.closes);
    const LockWait wait{clock_, waiter, {}};
    const int64_t before = clock_.MonotonicMs();
    AppendRecord(paths_, path, kRecord, kAt, wait);
    EXPECT_EQ(ReadAll(path), kOldList + kRecord) << c.closes;
    EXPECT_EQ(waiter.Waits(), 1) << c.closes;
    EXPECT_EQ(clock_.MonotonicMs() - before, c.waitedMs) << c.closes;
  }
}

TEST_F(AppendRecordTest, ALockHeldPastTheBoundIsPermissionDeniedAndNamesTheFile) {
  const std::string path = At("TALVERN.BAT");
  WriteAllTo(path, kOldList);
  HeldLock other(path, F_WRLCK);
  const int64_t before = clock_.MonotonicMs();
  EXPECT_EQ(Append(path, kRecord), kPermissionDenied);
  EXPECT_EQ(clock_.MonotonicMs() - before, kLockWaitMs);
  EXPECT_EQ(ReadAll(path), kOldList);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find(path), std::string::npos) << told_[0];
  EXPECT_NE(told_[0].find("10 seconds"), std::string::npos) << told_[0];
}

TEST_F(AppendRecordTest, AReaderHoldingTheListHoldsTheAppendBackToo) {
  const std::string path = At("TALVERN.BAT");
  WriteAllTo(path, kOldList);
  HeldLock reader(path, F_RDLCK);
  EXPECT_EQ(Append(path, kRecord), kPermissionDenied);
  reader.Release();
  EXPECT_EQ(Append(path, kRecord), 0);
  EXPECT_EQ(ReadAll(path), kOldList + kRecord);
}

TEST_F(AppendRecordTest, WhatStandsInTheFilesPlaceGivesItsError) {
  ASSERT_EQ(mkdir(At("LINTEL.ERR").c_str(), 0755), 0);
  EXPECT_EQ(Append(At("LINTEL.ERR"), kRecord), kPathFileAccessError);
  EXPECT_EQ(Append(At("nodir/TALVERN.LOG"), kRecord), kPathNotFound);
  // A FIFO no one reads is refused at once instead of hanging the node.
  ASSERT_EQ(mkfifo(At("TALVERN.BAT").c_str(), 0644), 0);
  EXPECT_EQ(Append(At("TALVERN.BAT"), kRecord), kDeviceUnavailable);
  // A log sent to a device still takes its records.
  EXPECT_EQ(Append("/dev/null", kRecord), 0);
  EXPECT_TRUE(told_.empty());
}

// What the log (LINTEL_LOG) is told: one line per message, with its level.
class RecordingLog final : public MessageLog {
 public:
  void Write(LogLevel level, std::string_view message) override {
    lines.push_back((level == LogLevel::kError ? "error: " : "notice: ") + std::string(message));
  }
  std::vector<std::string> lines;
};

// A tail without a line end (a writer killed half way, a sysop's edit): the record starts on a
// line of its own, the tail stays as it was, and the log says so once.
TEST_F(AppendRecordTest, ARecordNeverStartsGluedToATornTail) {
  struct Case {
    std::string old;
    std::string expected;
  };
  const Case cases[] = {
      {"", kRecord},
      {kOldList, kOldList + kRecord},
      {kOldList + "VORDIX GFS A01 C000", kOldList + "VORDIX GFS A01 C000\r\n" + kRecord},
      {"X", "X\r\n" + kRecord},
      {kOldList + "VORDIX\r", kOldList + "VORDIX\r\r\n" + kRecord},
      {"SYSOP'S LINE\n", "SYSOP'S LINE\n\r\n" + kRecord},
  };
  for (const Case& c : cases) {
    const std::string path = At("TALVERN.BAT");
    WriteAllTo(path, c.old);
    RecordingLog log;
    LockWait wait = wait_;
    wait.log = &log;
    AppendRecord(paths_, path, kRecord, kAt, wait);
    EXPECT_EQ(ReadAll(path), c.expected) << c.old;
    const bool torn = !c.old.empty() && !c.old.ends_with("\r\n");
    ASSERT_EQ(log.lines.size(), torn ? 1u : 0u) << c.old;
    if (torn) {
      EXPECT_NE(log.lines[0].find(path + " did not end with a line end"), std::string::npos);
    }
  }
}

// A hang-up while another node holds the lock: the session's polling point after the next
// wake-up ends the call (here: throws), within a pause, and nothing is written.
TEST_F(AppendRecordTest, AHangUpEndsTheLockWaitAtTheNextWakeUp) {
  const std::string path = At("TALVERN.BAT");
  WriteAllTo(path, kOldList);
  HeldLock other(path, F_WRLCK);
  const int64_t hangUpAt = clock_.MonotonicMs() + 3000;
  LockWait wait = wait_;
  wait.afterWake = [&] {
    if (clock_.MonotonicMs() >= hangUpAt) throw ProgramExit{0};
  };
  EXPECT_THROW(AppendRecord(paths_, path, kRecord, kAt, wait), ProgramExit);
  EXPECT_LE(clock_.MonotonicMs() - hangUpAt, kLongestLockPauseMs);
  EXPECT_EQ(ReadAll(path), kOldList);
}

// The troubles of a shared file also go to the log, naming the file: the error log may be on
// the volume that has them.
TEST_F(AppendRecordTest, FailuresAlsoGoToTheLogNamingTheFile) {
  RecordingLog log;
  LockWait wait = wait_;
  wait.log = &log;
  const std::string path = At("TALVERN.BAT");
  WriteAllTo(path, kOldList);
  {
    HeldLock other(path, F_WRLCK);
    EXPECT_THROW(AppendRecord(paths_, path, kRecord, kAt, wait), RunTimeError);
  }
  EXPECT_THROW(AppendRecord(paths_, At("nodir/TALVERN.LOG"), kRecord, kAt, wait), RunTimeError);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "error: " + LockedTooLongMessage(path));
  EXPECT_NE(log.lines[1].find("error: " + At("nodir/TALVERN.LOG")), std::string::npos)
      << log.lines[1];
}

TEST(FileLockTest, ARangeTheFileSystemRefusesIsWrittenWithoutALockAfterOneWarning) {
  testsupport::TempDirectory dir;
  const std::string path = dir.Path() + "/TALVERN.BAT";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ManualClock clock;
  ManualWaiter waiter(clock);
  std::vector<std::string> told;
  const LockWait wait{clock, waiter, [&](const std::string& text) { told.push_back(text); }};
  // A range before the file's start is EINVAL, as a mount without locking answers.
  FileLock lock(fd, LockKind::Write, -10, 5);
  TakeOrReport(lock, wait, "TALVERN.BAT", kAt);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("TALVERN.BAT"), std::string::npos);
  EXPECT_EQ(told[0].find('\n'), std::string::npos);
  close(fd);
}

}  // namespace
}  // namespace platform
