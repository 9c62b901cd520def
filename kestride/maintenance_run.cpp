/*
 * Carries out the maintenance sequence as one fixed list of steps, with Steps() in charge and
 * small helpers wrapping the services it is given. The shell commands and the run log both depend
 * on the current directory, and the steps change that directory on the way, so their order cannot
 * be shuffled. Messages and the exit code gather in result_, which is handed back whether the run
 * reaches its last step or stops at a log failure.
 */
#include "kestride/maintenance_run.h"

#include "kestride/directory_commands.h"
#include "kestride/failure_reason.h"
#include "kestride/run_log.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace kestride {

namespace {

constexpr int kWelcomeSeconds = 10;
constexpr int kThanksSeconds = 5;
// Green on black: the colour the commands' output shows in.
constexpr int kGreen = 2;
constexpr int kBlack = 0;
// The console driver's pen for the same colour, so typed text matches the cleared screen.
constexpr std::string_view kGreenOnBlackPen = "\x1b[0;32;40m";

class Run {
 public:
  Run(const MaintenanceServices& services, const Settings& settings)
      : services_(services), settings_(settings) {}

  MaintenanceResult Steps() {
    // Read before the first command runs, because the way back needs the drive the run began on: a
    // door directory such as the default \TLVRN names none.
    const std::optional<char> startDrive = services_.paths.CurrentDrive();
    if (!AppendRecord(StartRecord(services_.clock.Now()), platform::location::kStartRecord))
      return result_;

    Command("TYPE WELC.DAT");
    Pause(kWelcomeSeconds);
    Clear();

    SetGreenOnBlack();
    Command("ECHO OFF");

    Command(CopyListCommand(settings_.bbsDirectory));
    Clear();

    // Exit code 0 alone counts as having entered the directory; the outcome decides whether the
    // list is run and deleted.
    const bool inBbsDirectory =
        Command(ChangeDirectoryCommand(settings_.bbsDirectory, services_.paths)) == 0;
    Clear();

    if (inBbsDirectory) {
      Command("TALVERN.BAT");
      Clear();
      Command("DEL TALVERN.BAT");
    } else {
      // Run here, the list would be the door's own, and DEL would delete it.
      result_.messages.push_back("kestride: the BBS directory " + settings_.bbsDirectory +
                                 " could not be entered; the event list was not run");
    }

    // Runs whether or not the BBS directory was entered, and has to precede the end record, whose
    // log name is resolved in the current directory.
    Command(ReturnCommand(settings_.doorDirectory, startDrive, services_.paths));
    Clear();

    if (!AppendRecord(EndRecord(services_.clock.Now()), platform::location::kEndRecord))
      return result_;

    Command("TYPE THANKS.DAT");
    Pause(kThanksSeconds);
    Clear();
    return result_;
  }

 private:
  int Command(const std::string& line) { return services_.commands.Run(line); }

  void Clear() { services_.output.ClearOutput(); }

  void SetGreenOnBlack() {
    if (services_.console == nullptr) return;
    services_.console->SetColour(kGreen, kBlack);
    services_.console->WriteConsole(kGreenOnBlackPen);
  }

  // A key ends the pause early; it is taken, so it does not end the next one too.
  void Pause(int seconds) {
    // The dereference below relies on WaitTicks returning true only for a pressed key, which a
    // null keyboard cannot deliver.
    if (platform::WaitTicks(services_.clock, services_.waiter, seconds, services_.keyboard)) {
      services_.keyboard->ReadKey();
    }
  }

  // Turns a thrown RunTimeError into exit code 1 and one message; the false result tells Steps()
  // to stop.
  bool AppendRecord(const std::string& record, int16_t location) {
    try {
      const platform::LockWait wait{
          services_.clock, services_.waiter,
          [this](const std::string& text) { result_.messages.push_back("kestride: " + text); }};
      AppendRunRecord(services_.paths, record, location, wait);
      return true;
    } catch (const platform::RunTimeError& error) {
      result_.exitCode = 1;
      const std::string reason = RunLogIsADirectory(services_.paths)
                                     ? "a directory of that name is in its place"
                                     : FailureReason(error.code);
      result_.messages.push_back("kestride: cannot write " + std::string(kRunLogName) + ": " +
                                 reason);
      return false;
    }
  }

  const MaintenanceServices& services_;
  const Settings& settings_;
  MaintenanceResult result_;
};

}  // namespace

MaintenanceResult RunMaintenance(const MaintenanceServices& services, const Settings& settings) {
  // Run keeps references to both arguments, which is enough because the temporary ends with this
  // statement.
  return Run(services, settings).Steps();
}

}  // namespace kestride
