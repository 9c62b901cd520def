// A record appended to a shared text file: the locked append every node uses beside a plain
// write on an O_APPEND descriptor, without contention, in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
