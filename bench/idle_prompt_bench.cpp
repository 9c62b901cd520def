// How much CPU the door kit uses while a caller sits at a prompt: the minimal kit door is
// started as a BBS starts a door (DOOR.SYS, its configuration file, the caller's line on a
// pseudo-terminal), left at its question for 20 seconds and then hung up on. The CPU time is
// the door's own, user plus system, read from /proc at both ends of the wait; the whole run,
// start-up and end included, comes from getrusage(RUSAGE_CHILDREN) once it is reaped.
//
// Run by hand (bench_idle_prompt); it is no test. Each case takes about 25 seconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;

constexpr auto kIdleTime = std::chrono::seconds(20);
// Start-up, the probe (three seconds) and the end, on a slow machine.
constexpr int kStepTimeoutMs = 60000;
// How often the terminals are read while the door idles; the door does not wait on them.
constexpr int kPumpMs = 250;

const char* const kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";

// A DOOR.SYS for a remote caller on COM1 with plenty of time (52 lines).
std::string DoorSys() {
  const char* const lines[] = {"COM1:",     "38400",
                               "8",         "1",
                               "38400",     "Y",
                               "N",         "Y",
                               "N",         "Idle Caller",
                               "HOMETOWN",  "555-0100",
                               "555-0101",  "SECRET",
                               "20",        "5",
                               "03-01-26",  "7200",
                               "120",       "GR",
                               "24",        "N",
                               "1",         "1",
                               "12-31-29",  "7",
                               "Z",         "0",
                               "0",         "0",
                               "1024",      "01-01-70",
                               "C:\\BBS\\", "C:\\BBS\\GEN\\",
                               "SYSOP",     "IDLE",
                               "02:00",     "Y",
                               "Y",         "N",
                               "7",         "0",
                               "02-27-26",  "00:00",
                               "00:00",     "10",
                               "0",         "0",
                               "0",         "Waits a lot",
                               "1",         "0"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The door's CPU seconds so far (user, system), from /proc/<pid>/stat.
std::optional<std::pair<double, double>> ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks; the fields after it are plain.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // Fields 14 and 15 of the file; the state (field 3) is the first after the name.
  if (values.size() < 13) return std::nullopt;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  return std::pair{std::stod(values[11]) / tick, std::stod(values[12]) / tick};
}

// The door's time on a CPU so far, user and system together, in nanoseconds from
// /proc/<pid>/schedstat: finer than the clock ticks of /proc/<pid>/stat.
std::optional<double> ProcessCpuSecondsExact(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long nanoseconds = 0;
  if (!(in >> nanoseconds)) return std::nullopt;
  return static_cast<double>(nanoseconds) / 1e9;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

struct Measurement {
  std::string name;
  double idleUser = 0;
  double idleSystem = 0;
  std::optional<double> idleExact;
  double idleWall = 0;
  double wholeRun = 0;
};

// One idle call: start, wait for the prompt, measure 20 seconds, hang up, reap.
void IdleAtPrompt(benchmark::State& state, bool withConsole, std::vector<Measurement>& measured) {
  for (auto _ : state) {
    TempDirectory directory("bench-idle");
    directory.WriteFile("CFG.TXT", "C:\\DOOR.SYS\r\nNightOwl\r\nSam\r\nSysop\r\n");
    directory.WriteFile("DOOR.SYS", DoorSys());
    TestTerminal caller;
    TestTerminal console(Encoding::Utf8);

    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_COM1"] = caller.SlavePath();
    env["LINTEL_CONSOLE"] = withConsole ? console.SlavePath() : "none";
    env["LINTEL_DRIVE_C"] = directory.Path();
    DoorProcess door({kDoorPath, "CFG.TXT", "/FD"}, env, directory.Path());

    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    if (!door.Start({&caller, &console})) {
      state.SkipWithError(("cannot start the door: " + door.StartError()).c_str());
      return;
    }
    if (!caller.WaitForText("Your answer: ", kStepTimeoutMs)) {
      state.SkipWithError("the door did not reach its prompt");
      return;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto cpuAtStart = ProcessCpuSeconds(door.Pid());
    const auto exactAtStart = ProcessCpuSecondsExact(door.Pid());
    while (std::chrono::steady_clock::now() - start < kIdleTime) {
      caller.Pump(kPumpMs);
      console.Pump(0);
    }
    const auto cpuAtEnd = ProcessCpuSeconds(door.Pid());
    const auto exactAtEnd = ProcessCpuSecondsExact(door.Pid());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!cpuAtStart || !cpuAtEnd) {
      state.SkipWithError("cannot read the door's CPU time");
      return;
    }

    door.SendSignal(SIGHUP);
    if (door.WaitForExitPumping(kStepTimeoutMs, {&caller, &console}) != 0) {
      state.SkipWithError("the door did not end cleanly after the hang-up");
      return;
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);

    Measurement m;
    m.name = withConsole ? "with the sysop's console" : "headless";
    m.idleUser = cpuAtEnd->first - cpuAtStart->first;
    m.idleSystem = cpuAtEnd->second - cpuAtStart->second;
    if (exactAtStart && exactAtEnd) m.idleExact = *exactAtEnd - *exactAtStart;
    m.idleWall = wall.count();
    m.wholeRun = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                 Seconds(before.ru_stime);
    state.SetIterationTime(m.idleWall);
    state.counters["idle_cpu_ms"] = m.idleExact.value_or(m.idleUser + m.idleSystem) * 1000.0;
    state.counters["whole_run_cpu_ms"] = m.wholeRun * 1000.0;
    measured.push_back(m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<Measurement> measured;
  for (bool withConsole : {false, true}) {
    benchmark::RegisterBenchmark(withConsole ? "IdlePrompt/sysop_console" : "IdlePrompt/headless",
                                 [withConsole, &measured](benchmark::State& state) {
                                   IdleAtPrompt(state, withConsole, measured);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Measurement& m : measured) {
    std::printf("kit_test_door at its prompt, %s: %.4f CPU seconds (user + system) in %.1f s",
                m.name.c_str(), m.idleExact.value_or(m.idleUser + m.idleSystem), m.idleWall);
    std::printf(" (in clock ticks: user %.2f, system %.2f); whole run %.4f CPU seconds\n",
                m.idleUser, m.idleSystem, m.wholeRun);
  }
  return 0;
}
