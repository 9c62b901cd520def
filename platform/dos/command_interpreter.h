#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/command_waits.h"

namespace platform {

class Clock;
class ConsoleOutput;
class DosPaths;
class Environment;
class LocalConsole;
class MessageLog;
class Waiter;

// The DOS command interpreter, in-process: TYPE, COPY, DEL/ERASE, CD/CHDIR (also "CD\DIR"),
// ECHO, CLS, REM, batch files line by line, and external programs found case-insensitively
// in the current directory and then on PATH (.COM, .EXE, .BAT, then the bare name), started
// with fork/exec and the line's words as separate arguments, never through a shell. Output
// and DOS's messages ("File not found", "Bad command or file name", "Invalid directory",
// "        1 file(s) copied") go to `output` only, never to the caller.
class CommandInterpreter {
 public:
  // Programs, the shell and PAUSE are waited for in `waiter`, on `clock`.
  CommandInterpreter(const DosPaths& paths, const Environment& environment, ConsoleOutput& output,
                     const Clock& clock, Waiter& waiter);

  // When `stop` holds (the door's caller is gone), a running program, shell or PAUSE is ended
  // (ChildProcess::Wait) and no further command of a batch file runs. A hang-up of a source
  // in `hangups` (the caller's line) wakes those waits at once to look.
  void SetStopCheck(std::function<bool()> stop, std::vector<InputSource*> hangups = {}) {
    waits_.stop = std::move(stop);
    waits_.hangups = std::move(hangups);
  }
  // The keys that end PAUSE (the sysop's console and an attached monitor); without a
  // keyboard PAUSE goes on at once.
  void SetKeyboard(Keyboard* keyboard) { waits_.keyboard = keyboard; }
  // Where DOS's messages of failed commands also go ("Bad command or file name" ...).
  void SetLog(MessageLog* log) { log_ = log; }
  // How programs are waited for, for the sysop's shell started elsewhere (from a monitor).
  const CommandWaits& Waits() const { return waits_; }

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
  CommandWaits waits_;
  MessageLog* log_ = nullptr;
};

}  // namespace platform
