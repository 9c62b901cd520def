#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

struct CommandWaits;
class InputSource;

// Stand-ins for a descriptor in ChildStreams.
inline constexpr int kNullDevice = -1;  // /dev/null
inline constexpr int kCaptured = -2;    // the pipe ChildProcess::ReadOutput reads (output, error)

// What the child's standard input, output and error are: descriptors of the parent (the
// child gets copies), kNullDevice or kCaptured.
struct ChildStreams {
  int input = kNullDevice;
  int output = kCaptured;
  int error = kCaptured;
};

// More of how a child starts, for the sysop's shell on a terminal of its own.
struct ChildSetup {
  // The child leads a session of its own, with its standard input (a terminal) as the
  // session's controlling terminal: job control and the terminal's signal keys are its own.
  bool ownTerminal = false;
  // NAME=value entries set over the process environment.
  std::vector<std::string> environment;
};

// A program started with fork/exec, never through a shell: the host path `program`, the
// argument vector `arguments` (argv[0] first) passed as it is, the process environment,
// default signal dispositions and an empty signal mask, no descriptor but the three standard
// streams. A child not waited for is killed and reaped when the object goes.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const ChildStreams& streams, const std::string& workingDirectory = {},
               const ChildSetup& setup = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // 0 when the program runs; otherwise the errno of what failed (pipe, fork, chdir, exec).
  int StartError() const { return startError_; }

  // Hands the captured output to `sink` as it arrives, until every writer has closed the pipe.
  // With `waits`, it sleeps in the platform's wait and stops early when waits.stop holds
  // (looked at after every wake-up: a hang-up, a signal, at least every quarter second).
  void ReadOutput(const std::function<void(std::string_view)>& sink);
  void ReadOutput(const std::function<void(std::string_view)>& sink, const CommandWaits& waits);

  // Waits for the program to end: its exit status, or 128 + the signal that ended it;
  // -1 when it never started. With `waits`, it sleeps in the platform's wait, and when
  // waits.stop holds first the program gets SIGHUP, as on a line that hung up, and SIGKILL if
  // it is still there half a second later.
  int Wait();
  int Wait(const CommandWaits& waits);

 private:
  bool ReapIfEnded();
  void EndEarly(const CommandWaits& waits, InputSource& process);

  pid_t pid_ = -1;
  int startError_ = 0;
  UniqueFd outputFd_;
  bool reaped_ = false;
  int status_ = -1;
};

}  // namespace platform
