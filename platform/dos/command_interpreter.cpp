#include "platform/dos/command_interpreter.h"

#include "platform/dos/interpreter/command_run.h"
#include "platform/dos/interpreter/command_words.h"
#include "platform/dos/interpreter/program_starter.h"

// The interpreter's parts live in interpreter/: the words of a line (command_words), DOS
// wildcards and names (dos_wildcards), the built-in commands by group (file_commands,
// directory_commands, echo_command, batch_commands), batch files (batch_run), program lookup
// and start (program_lookup) and the sysop's shell (sysop_shell).
//
// What this interpreter does differently from DOS's own, on purpose:
// - No redirection and no pipes: "|", "<" and ">" are plain text in a word, so nothing a
//   caller typed can name a file to write or a program to run.
// - Batch parameters are separated by blanks and tabs only (SplitWords), like program words.
// - A program file (.COM, .EXE or a bare name) must be executable on the host; one that is
//   not, or that the host cannot run, gives "Bad command or file name".
// - With no keyboard, DEL *.* and DEL /P are answered No.
// - COPY has no "+" joining; several files copied onto one file are joined, as DOS did.
namespace platform {

CommandInterpreter::CommandInterpreter(const DosPaths& paths, const Environment& environment,
                                       ConsoleOutput& output, const Clock& clock, Waiter& waiter)
    : paths_(paths),
      environment_(environment),
      output_(output),
      waits_{clock, waiter, nullptr, {}, {}} {}

int CommandInterpreter::Run(std::string_view commandLine) {
  echoOn_ = true;  // every Run is a fresh COMMAND /C
  interpreter::ChildProgramStarter programs(waits_);
  interpreter::CommandRun run(paths_, environment_, output_, programs, echoOn_, waits_, log_);
  return run.Run(commandLine);
}

std::vector<std::string> CommandInterpreter::SplitWords(std::string_view commandLine) {
  return interpreter::SplitWords(commandLine);
}

}  // namespace platform
