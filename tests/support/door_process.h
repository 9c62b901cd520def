#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TempDirectory;
class TestTerminal;

// A program run as a BBS runs a door: fork and exec (never a shell) with exactly the given
// arguments, environment and working directory, in a session of its own (so it has no
// controlling terminal unless given one). Standard input is /dev/null and standard output and
// error go into a file kept for the test (Output()) unless set otherwise. The destructor kills
// what is still running.
class DoorProcess {
 public:
  // args[0] is the program's path; it is not looked up on PATH.
  DoorProcess(std::vector<std::string> args, std::map<std::string, std::string> env,
              std::filesystem::path workingDirectory);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // PATH and TERM=dumb: a start for `env` when the program needs nothing of the host.
  static std::map<std::string, std::string> BasicEnvironment();
  // The libfaketime preload library, or "" when it is not installed.
  static std::string FaketimeLibrary();

  // Before Start(). Paths may be files, /dev/null or a terminal's slave; the same path for
  // input and output is opened once, read-write, as a line is.
  void SetStandardInput(std::filesystem::path path) { stdinPath_ = std::move(path); }
  void SetStandardOutput(std::filesystem::path path) { stdoutPath_ = std::move(path); }
  // The program's session gets this terminal as its controlling terminal, so that a hang-up
  // of the master sends it SIGHUP as on a BBS's pseudo-terminal.
  void SetControllingTerminal(std::filesystem::path path) {
    controllingTerminal_ = std::move(path);
  }
  // Runs the program under libfaketime with FAKETIME=`setting` ("@2026-12-22 23:59:30",
  // "+0 x10").
  void UseFaketime(std::string setting) { faketimeSetting_ = std::move(setting); }

  // Starts the program. `terminals` are the test terminals it opens: once it runs, their own
  // slave descriptors are closed, so its close reads as a hang-up there. False when it could
  // not be started (StartError() says why).
  [[nodiscard]] bool Start(std::initializer_list<TestTerminal*> terminals = {});
  const std::string& StartError() const { return startError_; }
  pid_t Pid() const { return pid_; }

  bool IsRunning();
  // The exit code (128 + signal number when a signal ended it), or nothing when it is still
  // running after `timeoutMs`.
  std::optional<int> WaitForExit(int timeoutMs);
  // The same, taking in what the program sends to `terminals` meanwhile, so a program
  // blocked on a full line can finish.
  std::optional<int> WaitForExitPumping(int timeoutMs,
                                        std::initializer_list<TestTerminal*> terminals);
  std::optional<int> ExitCode() const { return exitCode_; }

  void SendSignal(int signalNumber);
  // SIGKILL to the program and whatever it started, then reaps it.
  void Kill();

  // What the program wrote to the captured output so far.
  std::string Output() const;

 private:
  bool Reap(bool block);

  std::vector<std::string> args_;
  std::map<std::string, std::string> env_;
  std::filesystem::path workingDirectory_;
  std::filesystem::path stdinPath_ = "/dev/null";
  std::filesystem::path stdoutPath_;
  std::filesystem::path outputPath_;
  std::filesystem::path controllingTerminal_;
  std::optional<std::string> faketimeSetting_;
  std::unique_ptr<TempDirectory> outputDirectory_;
  std::string startError_;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

}  // namespace testsupport
