// The command interpreter: a command line (split into words, then run) and the batch file
// C:\FUZZ.BAT it may start, with a program lookup that starts nothing.
//
// The run is kept inside its drive: "/" becomes "\" so no name is a host path, the
// interpreter's environment holds no host path for %NAME% to bring in, a batch run ends after
// a bounded number of lines (a batch file may loop for ever, as in DOS), and no file it writes
// grows past 1 MB.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/program_starter.h"
#include "platform/waiter.h"

namespace {

class NoPrograms final : public platform::interpreter::ProgramStarter {
 public:
  std::optional<int> Start(const std::string&, const std::vector<std::string>& arguments,
                           platform::ConsoleOutput&) override {
    return static_cast<int>(arguments.size() % 3);
  }
};

class DiscardedOutput final : public platform::ConsoleOutput {
 public:
  void WriteOutput(std::string_view bytes) override { written_ += bytes.size(); }
  void ClearOutput() override {}

 private:
  size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzzing::SplitParts(data, size, 2);
  for (std::string& part : parts) std::replace(part.begin(), part.end(), '/', '\\');
  (void)platform::CommandInterpreter::SplitWords(parts[0]);

  fuzzing::FuzzDrive drive;
  drive.dir().WriteFile("FUZZ.BAT", parts[1]);
  drive.dir().WriteFile("NOTE.TXT", "one\r\ntwo\r\n\x1a");
  drive.dir().MakeDirectory("SUB");
  platform::MapEnvironment driveSettings(drive.Settings());
  platform::DosPaths paths(driveSettings);
  platform::MapEnvironment environment({{"PATH", "C:\\SUB;C:\\"}, {"NODE", "1"}});
  DiscardedOutput output;
  NoPrograms programs;
  bool echoOn = true;
  // No keyboard and no caller to lose: PAUSE goes on at once.
  platform::ManualClock clock;
  platform::ManualWaiter waiter{clock};
  const platform::CommandWaits waits{clock, waiter, nullptr, {}, {}};
  platform::interpreter::CommandRun run(paths, environment, output, programs, echoOn, waits);
  run.LimitBatchLines(200);
  run.Run(parts[0]);
  return 0;
}
