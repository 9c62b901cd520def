// A record appended to a shared text file: the locked append every node uses beside a plain
// write on an O_APPEND descriptor, without contention; then 16 processes appending at once
// (one record each, beside the same append with a blocking lock), and 16 processes appending
// 2,000 records each (the time of one append: median, p99, longest), beside the same with the
// blocking lock, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/append_record.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/environment.h"
#include "platform/waiter.h"

namespace {

const std::string kRecord = "VORDIX JOHN DOE             /TALVERN\r\n";

std::string BenchFile(const char* name) {
  static std::string directory = [] {
    char pattern[] = "/tmp/append-bench-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  std::string path = directory + "/" + name;
  unlink(path.c_str());
  return path;
}

void LockedAppend(benchmark::State& state) {
  const std::string path = BenchFile("LOCKED.BAT");
  platform::MapEnvironment environment;
  platform::DosPaths paths(environment);
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  const platform::LockWait wait{clock, waiter, {}};
  for (auto _ : state) platform::AppendRecord(paths, path, kRecord, 0, wait);
  unlink(path.c_str());
}
BENCHMARK(LockedAppend);

// What each append was before: open with O_APPEND, one write, close.
void PlainAppendOpenWriteClose(benchmark::State& state) {
  const std::string path = BenchFile("PLAIN.BAT");
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(write(fd, kRecord.data(), kRecord.size()));
    close(fd);
  }
  unlink(path.c_str());
}
BENCHMARK(PlainAppendOpenWriteClose);

// The write alone on a descriptor kept open.
void PlainAppendWrite(benchmark::State& state) {
  const std::string path = BenchFile("WRITE.BAT");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, kRecord.data(), kRecord.size()));
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(PlainAppendWrite);

constexpr int kProcesses = 16;

// The same work as the locked append with a lock that blocks in the kernel until it is free:
// what a burst could take at best.
void BlockingAppend(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLKW, &range);
  struct stat info {};
  fstat(fd, &info);
  benchmark::DoNotOptimize(write(fd, kRecord.data(), kRecord.size()));
  range.l_type = F_UNLCK;
  fcntl(fd, F_OFD_SETLK, &range);
  close(fd);
}

void ProjectAppend(const std::string& path) {
  platform::MapEnvironment environment;
  platform::DosPaths paths(environment);
  platform::SystemClock clock;
  platform::PollWaiter waiter(clock);
  platform::AppendRecord(paths, path, kRecord, 0, platform::LockWait{clock, waiter, {}});
}

// Starts kProcesses children that wait for one go, then run `work` and report; gives back
// the seconds from the go until the last one reported.
double Burst(const std::function<void()>& work) {
  int go[2];
  int done[2];
  if (pipe(go) != 0 || pipe(done) != 0) std::abort();
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      close(done[0]);
      char byte = 0;
      (void)!read(go[0], &byte, 1);
      work();
      (void)!write(done[1], "x", 1);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(done[1]);
  // Every child is at its read before the go (a short pause is plenty for 16 forks).
  usleep(20'000);
  const auto start = std::chrono::steady_clock::now();
  close(go[1]);
  char bytes[kProcesses];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = read(done[0], bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  const auto end = std::chrono::steady_clock::now();
  close(done[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  return std::chrono::duration<double>(end - start).count();
}

void BurstOfSixteenLockedAppends(benchmark::State& state) {
  const std::string path = BenchFile("BURST.BAT");
  for (auto _ : state) state.SetIterationTime(Burst([&] { ProjectAppend(path); }));
  unlink(path.c_str());
}
BENCHMARK(BurstOfSixteenLockedAppends)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BurstOfSixteenBlockingLockAppends(benchmark::State& state) {
  const std::string path = BenchFile("BLOCKING.BAT");
  for (auto _ : state) state.SetIterationTime(Burst([&] { BlockingAppend(path); }));
  unlink(path.c_str());
}
BENCHMARK(BurstOfSixteenBlockingLockAppends)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// 16 processes appending 2,000 records each as fast as they can: how long one append takes
// while 15 others want the same lock.
void Contending(benchmark::State& state, const char* name,
                const std::function<void(const std::string&)>& append) {
  constexpr int kRecords = 2000;
  const std::string path = BenchFile(name);
  const size_t count = static_cast<size_t>(kProcesses) * kRecords;
  // Each child's times in microseconds, shared with the parent.
  char pattern[] = "/tmp/append-bench-times-XXXXXX";
  const int timesFd = mkstemp(pattern);
  unlink(pattern);
  if (timesFd < 0 || ftruncate(timesFd, static_cast<off_t>(count * sizeof(double))) != 0) {
    std::abort();
  }
  for (auto _ : state) {
    int child = 0;
    std::vector<pid_t> pids;
    for (child = 0; child < kProcesses; ++child) {
      pid_t pid = fork();
      if (pid == 0) {
        std::vector<double> times(kRecords);
        for (double& micros : times) {
          const auto start = std::chrono::steady_clock::now();
          append(path);
          micros =
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count();
        }
        (void)!pwrite(timesFd, times.data(), times.size() * sizeof(double),
                      static_cast<off_t>(child) * kRecords * sizeof(double));
        _exit(0);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
  std::vector<double> all(count);
  (void)!pread(timesFd, all.data(), count * sizeof(double), 0);
  close(timesFd);
  std::sort(all.begin(), all.end());
  state.counters["median_us"] = all[count / 2];
  state.counters["p99_us"] = all[count * 99 / 100];
  state.counters["longest_us"] = all.back();
  unlink(path.c_str());
}
void SixteenContendingAppenders(benchmark::State& state) {
  Contending(state, "CONTENDED.BAT", ProjectAppend);
}
BENCHMARK(SixteenContendingAppenders)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with the blocking lock: what the machine gives at best.
void SixteenContendingBlockingLockAppenders(benchmark::State& state) {
  Contending(state, "CONTENDED-BLOCKING.BAT", BlockingAppend);
}
BENCHMARK(SixteenContendingBlockingLockAppenders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
