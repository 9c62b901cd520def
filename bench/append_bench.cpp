// A record appended to a shared text file: the locked append every node uses beside a plain
// write on an O_APPEND descriptor, without contention; then 16 processes appending at once
// (one record each), and 16 processes appending 2,000 records each (the time of one append:
// median, p99, longest; how far apart the processes finished), each beside the same appends
// inside a lock that blocks in the kernel, in one run. The processes are started and ready
// before the clock starts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos/append_record.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/environment.h"
#include "platform/unique_fd.h"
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

// One appender of a node: what it makes once (its paths, its wait), then one record per call.
using Append = std::function<void()>;
using MakeAppender = std::function<Append(const std::string& path)>;

Append ProjectAppender(const std::string& path) {
  struct Node {
    platform::MapEnvironment environment;
    platform::DosPaths paths{environment};
    platform::SystemClock clock;
    platform::PollWaiter waiter{clock};
  };
  auto node = std::make_shared<Node>();
  return [node, path] {
    platform::AppendRecord(node->paths, path, kRecord, 0,
                           platform::LockWait{node->clock, node->waiter, {}});
  };
}

// The same append, inside a lock on a file of its own that blocks in the kernel until it is
// free (F_OFD_SETLKW): the append's own lock then never meets another holder, so this is what
// the append would take if its wait blocked.
Append BlockingLockAppender(const std::string& path) {
  Append append = ProjectAppender(path);
  auto gate = std::make_shared<platform::UniqueFd>(
      open((path + ".GATE").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!gate->IsOpen()) std::abort();
  return [append, gate] {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    while (fcntl(gate->Get(), F_OFD_SETLKW, &range) != 0) {
      if (errno != EINTR) std::abort();
    }
    append();
    range.l_type = F_UNLCK;
    if (fcntl(gate->Get(), F_OFD_SETLK, &range) != 0) std::abort();
  };
}

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// Times shared by the children with the parent: a file mapped by all of them.
class SharedTimes {
 public:
  explicit SharedTimes(size_t count) : count_(count) {
    const size_t bytes = count * sizeof(double);
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    times_ = static_cast<double*>(mapped);
  }
  ~SharedTimes() { munmap(times_, count_ * sizeof(double)); }
  SharedTimes(const SharedTimes&) = delete;
  SharedTimes& operator=(const SharedTimes&) = delete;
  double& operator[](size_t i) { return times_[i]; }
  std::vector<double> Sorted() const {
    std::vector<double> all(times_, times_ + count_);
    std::sort(all.begin(), all.end());
    return all;
  }

 private:
  size_t count_;
  double* times_;
};

// Starts kProcesses children, each with its appender made, and lets them go at once when all
// are ready (so no start-up is timed); each runs `perChild(child, append)`. Gives back the
// time from the go until the last one was done; `finishedAt` gets each child's time from the
// go to its end.
double RunChildren(const MakeAppender& make, const std::string& path,
                   const std::function<void(int child, const Append&)>& perChild,
                   SharedTimes& finishedAt) {
  // The first append of a process binds its symbols and faults its pages in: done once here,
  // before the fork, on a file of its own.
  make(path + ".WARM")();
  int ready[2];
  int go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) std::abort();
  std::vector<pid_t> children;
  for (int child = 0; child < kProcesses; ++child) {
    pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      close(go[1]);
      const Append append = make(path);
      (void)!write(ready[1], "r", 1);
      int64_t goAt = 0;
      (void)!read(go[0], &goAt, sizeof goAt);
      const std::chrono::steady_clock::time_point from{std::chrono::nanoseconds(goAt)};
      perChild(child, append);
      finishedAt[static_cast<size_t>(child)] = MicrosSince(from);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);
  char bytes[kProcesses];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = read(ready[0], bytes + got, sizeof bytes - got);
    if (n <= 0) std::abort();
    got += static_cast<size_t>(n);
  }
  close(ready[0]);
  const auto goAt = std::chrono::steady_clock::now();
  const int64_t goNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(goAt.time_since_epoch()).count();
  for (int child = 0; child < kProcesses; ++child) {
    (void)!write(go[1], &goNs, sizeof goNs);
  }
  close(go[1]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const std::vector<double> finished = finishedAt.Sorted();
  unlink((path + ".WARM").c_str());
  unlink((path + ".GATE").c_str());
  return finished.back() / 1e6;
}

// 16 processes appending one record each at once.
void Burst(benchmark::State& state, const char* name, const MakeAppender& make) {
  const std::string path = BenchFile(name);
  SharedTimes finishedAt(kProcesses);
  for (auto _ : state) {
    state.SetIterationTime(RunChildren(
        make, path, [](int, const Append& append) { append(); }, finishedAt));
  }
  unlink(path.c_str());
}

void BurstOfSixteenLockedAppends(benchmark::State& state) {
  Burst(state, "BURST.BAT", ProjectAppender);
}
BENCHMARK(BurstOfSixteenLockedAppends)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BurstOfSixteenBlockingLockAppends(benchmark::State& state) {
  Burst(state, "BLOCKING.BAT", BlockingLockAppender);
}
BENCHMARK(BurstOfSixteenBlockingLockAppends)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// 16 processes appending 2,000 records each as fast as they can: how long one append takes
// while 15 others want the same lock (median, p99, longest), and how far apart the first and
// the last process finished (a waiter left behind finishes late).
void Contending(benchmark::State& state, const char* name, const MakeAppender& make) {
  constexpr int kRecords = 2000;
  const std::string path = BenchFile(name);
  SharedTimes times(static_cast<size_t>(kProcesses) * kRecords);
  SharedTimes finishedAt(kProcesses);
  for (auto _ : state) {
    RunChildren(
        make, path,
        [&](int child, const Append& append) {
          for (int i = 0; i < kRecords; ++i) {
            const auto start = std::chrono::steady_clock::now();
            append();
            times[static_cast<size_t>(child) * kRecords + static_cast<size_t>(i)] =
                MicrosSince(start);
          }
        },
        finishedAt);
  }
  const std::vector<double> all = times.Sorted();
  const std::vector<double> finished = finishedAt.Sorted();
  state.counters["median_us"] = all[all.size() / 2];
  state.counters["p99_us"] = all[all.size() * 99 / 100];
  state.counters["longest_us"] = all.back();
  state.counters["finish_spread_ms"] = (finished.back() - finished.front()) / 1000;
  unlink(path.c_str());
}
void SixteenContendingAppenders(benchmark::State& state) {
  Contending(state, "CONTENDED.BAT", ProjectAppender);
}
BENCHMARK(SixteenContendingAppenders)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with the blocking lock: what the machine gives at best.
void SixteenContendingBlockingLockAppenders(benchmark::State& state) {
  Contending(state, "CONTENDED-BLOCKING.BAT", BlockingLockAppender);
}
BENCHMARK(SixteenContendingBlockingLockAppenders)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
