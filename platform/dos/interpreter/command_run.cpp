/*
 * Takes one command line, picks the built-in or program it names and keeps the result in status_.
 * Run executes the line and then works through the batch files it started; their lines come back
 * through Execute, as do the commands inside IF, FOR and CALL. Failures end as a printed message
 * and status 1, so a batch file goes on to its next line. The name helpers here turn DOS names
 * into host paths for the built-ins and report a bad name as an empty result.
 */
#include "platform/dos/interpreter/command_run.h"

#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_waits.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/dos_messages.h"
#include "platform/dos/interpreter/host_files.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace platform::interpreter {

namespace {

// How often PAUSE looks at its stop check without a wake-up.
constexpr int64_t kPauseLookMs = 1000;

}  // namespace

// Apart from the log pointer, the arguments are kept as references, so they must outlive this
// object. A change to echoOn_ is seen by the caller too.
CommandRun::CommandRun(const DosPaths& paths, const Environment& environment, ConsoleOutput& output,
                       ProgramStarter& programs, bool& echoOn, const CommandWaits& waits,
                       MessageLog* log)
    : paths_(paths),
      environment_(environment),
      output_(output),
      programs_(programs),
      echoOn_(echoOn),
      log_(log),
      waits_(waits) {}

int CommandRun::Run(std::string_view commandLine) {
  Execute(commandLine, false);
  // A batch file named without CALL is only queued by Execute; it runs here.
  RunBatchFiles(0);
  return status_;
}

void CommandRun::Say(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  output_.WriteOutput(bytes);
}

// Returns 1 but leaves status_ alone; the caller passes the value up to Execute, which stores it.
int CommandRun::Fail(std::string_view message) {
  Say(message);
  // On a node nobody watches, a batch file or program that failed is found in the log.
  LogMessage(log_, LogLevel::kNotice, std::string(message) + " (" + command_ + ")");
  return 1;
}

std::optional<DosPaths::Resolved> CommandRun::Locate(std::string_view name) const {
  // A name such as "*.TXT" has an empty directory part, which stands for the current directory;
  // Resolve would throw for an empty name.
  if (name.empty()) name = ".";
  try {
    return paths_.Resolve(name, location::kCommandInterpreter);
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
}

// The host directory a name's directory part stands for, when it exists.
std::optional<std::string> CommandRun::DirectoryOf(std::string_view directoryPart) const {
  auto resolved = Locate(directoryPart);
  if (!resolved || !resolved->directoryExists || !IsDirectory(resolved->hostPath)) return {};
  return resolved->hostPath;
}

bool CommandRun::BadDrive(std::string_view name) const {
  return HasDriveLetter(name) && !paths_.DriveRoot(name[0]);
}

void CommandRun::Execute(std::string_view line, bool call) {
  line = SkipBlanks(line);
  while (!line.empty() && line.front() == '@') line = SkipBlanks(line.substr(1));
  if (line.empty()) return;
  // Copied before the command runs, so Fail can log it. A command inside IF or FOR replaces the
  // outer one here.
  command_ = line;
  // A built-in's name ends where DOS ended it: "CD\WC30", "ECHO.", "TYPE FILE".
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '/' && line[end] != '\\' &&
         line[end] != '.') {
    ++end;
  }
  const std::string name = UpperCase(line.substr(0, end));
  const std::string_view rest = line.substr(end);
  try {
    std::string_view word = FirstWord(line);
    // Only a bare "C:" changes the drive; a longer word such as "C:\X.EXE" falls through to
    // RunProgram.
    if (word.size() == 2 && HasDriveLetter(word)) {
      status_ = ChangeDrive(word[0]);
    } else if (name == "TYPE") {
      status_ = Type(rest);
    } else if (name == "COPY") {
      status_ = Copy(rest);
    } else if (name == "DEL" || name == "ERASE") {
      status_ = Delete(rest);
    } else if (name == "CD" || name == "CHDIR") {
      status_ = ChangeDirectory(rest);
    } else if (name == "ECHO") {
      status_ = Echo(rest);
    } else if (name == "CLS") {
      output_.ClearOutput();
      status_ = 0;
    } else if (name == "REM") {
      status_ = 0;
    } else if (name == "PAUSE") {
      Say("Press any key to continue . . .");
      Pause();
      status_ = 0;
    } else if (name == "GOTO") {
      status_ = GoTo(rest);
    } else if (name == "SHIFT") {
      Shift();
      status_ = 0;
    } else if (name == "IF") {
      status_ = If(rest);
    } else if (name == "FOR") {
      status_ = For(rest);
    } else if (name == "CALL") {
      // The inner Execute sets status_ itself, so nothing is assigned here; a CALL without a
      // command leaves the old status.
      if (!SkipBlanks(rest).empty()) Execute(rest, true);
    } else {
      // Gets the whole line, because name stops at the first dot or slash and would cut a path
      // short. Only here does call matter.
      status_ = RunProgram(line, call);
    }
  } catch (const RunTimeError& error) {
    status_ = Fail(MessageForError(error.code));
  }
}

// Returns at once without a keyboard, so an unattended batch file does not hang.
void CommandRun::Pause() {
  Keyboard* keys = waits_.keyboard;
  if (keys == nullptr) return;
  std::vector<Watch> watches{{keys, true}};
  for (InputSource* hangup : waits_.hangups) watches.push_back({hangup, false});
  for (;;) {
    if (waits_.Stopped()) return;
    // Input that yields no key is read and dropped, and the wait goes on.
    if (keys->HasPendingInput() && !keys->ReadKey().empty()) return;
    if (!keys->CanHaveKeys()) return;  // no key can ever come
    // The look at the stop check is due again within a second even without a wake-up.
    waits_.waiter.WaitUntil(waits_.clock.MonotonicMs() + kPauseLookMs, watches);
  }
}

}  // namespace platform::interpreter
