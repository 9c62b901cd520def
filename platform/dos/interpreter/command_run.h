#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/batch_file.h"
#include "platform/dos/dos_path.h"

namespace platform {

class ConsoleOutput;
class Environment;
class MessageLog;
struct CommandWaits;

namespace interpreter {

class ProgramStarter;

// One COMMAND /C: a command line and the batch files it leads to. Each group of built-in
// commands is in its own file (file_commands, directory_commands, echo_command,
// batch_commands); batch_run runs batch files and program_lookup finds and starts programs.
class CommandRun {
 public:
  // `log`: where DOS's messages of failures also go, with the command that got them.
  CommandRun(const DosPaths& paths, const Environment& environment, ConsoleOutput& output,
             ProgramStarter& programs, bool& echoOn, const CommandWaits& waits,
             MessageLog* log = nullptr);

  // Runs `commandLine`; the exit status of the last program it ran, 0 or 1 for the built-ins.
  int Run(std::string_view commandLine);

  // Ends every batch file after `lines` batch lines in all (none by default: a batch file that
  // loops runs for ever, as it did in DOS).
  void LimitBatchLines(std::size_t lines) { batchLineLimit_ = lines; }

 private:
  struct Program {
    std::string hostPath;
    bool batch = false;
  };
  struct SourceFiles;

  void Say(std::string_view line);
  int Fail(std::string_view message);
  std::optional<std::string> DirectoryOf(std::string_view directoryPart) const;
  bool BadDrive(std::string_view name) const;
  std::optional<DosPaths::Resolved> Locate(std::string_view name) const;

  // Runs one command; a batch line's expansion has already happened.
  void Execute(std::string_view line, bool call);
  // PAUSE: waits for a key of the sysop's, or until the caller is gone.
  void Pause();

  // batch_run.cpp
  void RunBatchFiles(std::size_t depth);
  void RunBatchLine(std::string_view raw);
  int StartBatchFile(const std::string& hostPath, std::vector<std::string> parameters, bool call);

  // directory_commands.cpp
  int ChangeDrive(char letter);
  int ChangeDirectory(std::string_view rest);

  // echo_command.cpp
  int Echo(std::string_view rest);

  // file_commands.cpp
  int Type(std::string_view rest);
  SourceFiles FindSources(std::string_view name) const;
  int Copy(std::string_view rest);
  int Delete(std::string_view rest);

  // batch_commands.cpp
  int GoTo(std::string_view rest);
  void Shift();
  bool Exists(std::string_view name) const;
  int If(std::string_view rest);
  int For(std::string_view rest);

  // program_lookup.cpp
  std::vector<std::string> SearchPath() const;
  std::optional<Program> FindProgram(std::string_view word) const;
  int RunProgram(std::string_view line, bool call);

  const DosPaths& paths_;
  const Environment& environment_;
  ConsoleOutput& output_;
  ProgramStarter& programs_;
  bool& echoOn_;
  MessageLog* log_ = nullptr;
  std::string command_;        // the command being run, for the log
  const CommandWaits& waits_;  // the door's caller gone (waits_.Stopped()): no further batch line
  std::vector<BatchFile> batchFiles_;  // the running batch file last; CALL adds one
  int status_ = 0;
  int errorLevel_ = 0;      // the exit status of the last program, for IF ERRORLEVEL
  unsigned transfers_ = 0;  // counts GOTOs and batch starts, so FOR can stop after one
  bool inFor_ = false;
  std::optional<std::size_t> batchLineLimit_;
  std::size_t batchLinesRun_ = 0;
};

}  // namespace interpreter
}  // namespace platform
