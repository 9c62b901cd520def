#include <signal.h>

#include <cstdio>
#include <memory>

#include "kestride/failure_reason.h"
#include "kestride/maintenance_run.h"
#include "kestride/settings.h"
#include "kestride/standard_output.h"
#include "kestride/sysop_console.h"
#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/log/program_log.h"
#include "platform/log/syslog_sink.h"
#include "platform/run_time_error.h"
#include "platform/usage_query.h"
#include "platform/waiter.h"

namespace {

constexpr const char* kUsage =
    "usage: kestride\n"
    "       kestride --help | --version\n"
    "\n"
    "The BBS's maintenance event runs KESTRIDE: it logs its start in KESTRIDE.LOG, shows\n"
    "WELC.DAT, copies the door's event list TALVERN.BAT into the BBS directory\n"
    "(KESTRIDE_BBS_DIR, default C:\\WC30), runs it there, deletes the copy, returns to the\n"
    "door's directory (KESTRIDE_DOOR_DIR, default \\TLVRN), shows THANKS.DAT and logs its\n"
    "end. Other arguments are ignored. See kestride(1) and lintel(7).\n";

// Each message (every one tells of a failure) goes to standard error and to the log, which
// names the program itself.
void Report(platform::MessageLog& log, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  constexpr std::string_view kPrefix = "kestride: ";
  std::string_view text = message;
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  platform::LogMessage(&log, platform::LogLevel::kError, text);
}

kestride::MaintenanceResult RunWithPlatform(const platform::Environment& environment,
                                            const kestride::Settings& settings,
                                            const platform::Clock& clock,
                                            platform::MessageLog& log) {
  kestride::MaintenanceResult result;
  std::unique_ptr<platform::LocalConsole> console =
      kestride::OpenSysopConsole(environment, clock, result.messages);
  kestride::StandardOutput standardOutput;
  platform::ConsoleOutput& output =
      console ? static_cast<platform::ConsoleOutput&>(*console) : standardOutput;

  platform::DosPaths paths(environment);
  platform::PollWaiter waiter(clock, {}, [&console] {
    if (console) console->Paint();
  });
  platform::CommandInterpreter commands(paths, environment, output, clock, waiter);
  if (console) commands.SetKeyboard(&console->keyboard());
  // "Bad command or file name" for a VORDIX that is not there reaches the log too.
  commands.SetLog(&log);
  const kestride::MaintenanceServices services{
      paths, commands, output, console.get(), console ? &console->keyboard() : nullptr,
      clock, waiter};

  kestride::MaintenanceResult run = kestride::RunMaintenance(services, settings);
  if (console) console->Paint();
  run.messages.insert(run.messages.begin(), result.messages.begin(), result.messages.end());
  return run;
}

}  // namespace

// Started by the BBS's maintenance event; it takes no arguments of its own but the usage
// queries, answered before anything runs.
int main(int argc, char** argv) {
  const platform::UsageQuery query = platform::ReadUsageQuery(argc, argv);
  if (query != platform::UsageQuery::kNone) {
    return platform::AnswerUsageQuery(query, "kestride", kUsage);
  }
  // A reader of standard output that goes away must not end the run before its end record.
  signal(SIGPIPE, SIG_IGN);
  platform::ProcessEnvironment environment;
  // The program's one clock.
  const platform::SystemClock clock;
  const platform::DosPaths paths(environment);
  platform::PollWaiter logWaiter(clock);
  platform::SystemSyslog syslog("kestride");
  platform::ProgramLog log(platform::LogSettingOf(environment), "kestride",
                           {clock, logWaiter, paths}, syslog);

  std::string problem;
  const std::optional<kestride::Settings> settings = kestride::ReadSettings(environment, problem);
  if (!settings) {
    Report(log, problem);
    return 1;
  }

  kestride::MaintenanceResult result;
  try {
    // The sysop's screen is given back before any message goes to standard error.
    result = RunWithPlatform(environment, *settings, clock, log);
  } catch (const platform::RunTimeError& error) {
    Report(log, "kestride: " + kestride::FailureReason(error.code) + " at " +
                    std::to_string(error.location) +
                    (error.file.empty() ? "" : " (" + error.file + ")"));
    return 1;
  }
  for (const std::string& message : result.messages) Report(log, message);
  return result.exitCode;
}
