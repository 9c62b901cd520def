#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class ConsoleOutput;
class DosPaths;
class Environment;
class LocalConsole;

// The DOS command interpreter, in-process: TYPE, COPY, DEL/ERASE, CD/CHDIR (also "CD\DIR"),
// ECHO, CLS, REM, batch files line by line, and external programs found case-insensitively
// in the current directory and then on PATH (.COM, .EXE, .BAT, then the bare name), started
// with fork/exec and the line's words as separate arguments, never through a shell. Output
// and DOS's messages ("File not found", "Bad command or file name", "Invalid directory",
// "        1 file(s) copied") go to `output` only, never to the caller.
class CommandInterpreter {
 public:
  CommandInterpreter(const DosPaths& paths, const Environment& environment, ConsoleOutput& output);

  // When `stop` holds (the door was told that its caller is gone), a running program or
  // shell is ended (ChildProcess::Wait) and no further command of a batch file runs.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }

  // Runs one command line as a fresh COMMAND /C would; returns the exit status of the last
  // program it ran (0 for the built-ins, 1 when a message reported a failure).
  int Run(std::string_view commandLine);

  // The sysop's interactive shell: $SHELL (default /bin/sh) on the console's terminal, the
  // console suspended meanwhile and repainted afterwards. Returns the shell's exit status,
  // or -1 with DOS's message on the console when it could not be started or the console
  // has no terminal.
  int RunInteractiveShell(LocalConsole& console);

  // The words of a command line: blanks and tabs separate them; nothing else is special,
  // so ";", "&&", "$(", quotes and backquotes stay plain text inside a word.
  static std::vector<std::string> SplitWords(std::string_view commandLine);

 private:
  const DosPaths& paths_;
  const Environment& environment_;
  ConsoleOutput& output_;
  bool echoOn_ = true;
  std::function<bool()> stop_;
};

}  // namespace platform
