#include "platform/dos/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/descriptor_watch.h"
#include "platform/dos/command_waits.h"
#include "platform/input_source.h"
#include "platform/waiter.h"

namespace platform {

namespace {

// Blocks every signal for the span of the fork, so no handler of the parent runs in the
// child before the child has put back the default dispositions.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t saved_;
};

// How often a wait that can be stopped looks at its stop condition without a wake-up.
constexpr int64_t kStopLookMs = 250;
// How long a program told to go with SIGHUP has before SIGKILL.
constexpr int64_t kEndGraceMs = 500;

// One sleep of a stoppable wait: until `source` is ready, a watched source hangs up, a
// signal comes or the next look is due.
void SleepOn(const CommandWaits& waits, InputSource& source) {
  std::vector<Watch> watches{{&source, true}};
  for (InputSource* hangup : waits.hangups) watches.push_back({hangup, false});
  waits.waiter.WaitUntil(waits.clock.MonotonicMs() + kStopLookMs, watches);
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// After fork, only async-signal-safe calls: report errno to the parent and leave.
[[noreturn]] void FailInChild(int reportFd) {
  int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Every descriptor from 3 up closes at exec (the report pipe already does).
void CloseOthersAtExec(int highestFd) {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd <= highestFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildStreams& streams, const std::string& workingDirectory,
                           const ChildSetup& setup) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (argv.size() == 1) argv.insert(argv.begin(), const_cast<char*>(program.c_str()));

  UniqueFd nullDevice;
  const int given[3] = {streams.input, streams.output, streams.error};
  for (int fd : given) {
    if (fd == kNullDevice && nullDevice.Get() < 0) {
      nullDevice.Reset(open("/dev/null", O_RDWR | O_CLOEXEC));
      if (nullDevice.Get() < 0) {
        startError_ = errno;
        return;
      }
    }
  }
  UniqueFd captureRead;
  UniqueFd captureWrite;
  if (streams.output == kCaptured || streams.error == kCaptured) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      startError_ = errno;
      return;
    }
    captureRead.Reset(ends[0]);
    captureWrite.Reset(ends[1]);
  }
  int child[3];
  for (int i = 0; i < 3; ++i) {
    child[i] = given[i] == kNullDevice ? nullDevice.Get()
               : given[i] == kCaptured ? captureWrite.Get()
                                       : given[i];
  }
  UniqueFd reportRead;
  UniqueFd reportWrite;
  {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      startError_ = errno;
      return;
    }
    reportRead.Reset(ends[0]);
    reportWrite.Reset(ends[1]);
  }
  const long openMax = sysconf(_SC_OPEN_MAX);
  const int highestFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) - 1 : 65535;
  const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  // The child's environment is made here: after fork only async-signal-safe calls remain.
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view whole(*entry);
    const std::string_view name = whole.substr(0, whole.find('=') + 1);  // "NAME="
    const bool replaced =
        !name.empty() && name.back() == '=' &&
        std::any_of(setup.environment.begin(), setup.environment.end(),
                    [&](const std::string& set) { return set.starts_with(name); });
    if (!replaced) envp.push_back(*entry);
  }
  for (const std::string& set : setup.environment) envp.push_back(const_cast<char*>(set.c_str()));
  envp.push_back(nullptr);
  const bool ownTerminal = setup.ownTerminal;

  {
    BlockedSignals blocked;
    pid_ = fork();
    if (pid_ == 0) {
      struct sigaction defaultAction {};
      defaultAction.sa_handler = SIG_DFL;
      sigemptyset(&defaultAction.sa_mask);
      for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP) {
          sigaction(signalNumber, &defaultAction, nullptr);
        }
      }
      // Copies above 2 first, so a source that is itself 0, 1 or 2 is not overwritten early.
      int copies[3];
      for (int i = 0; i < 3; ++i) {
        copies[i] = fcntl(child[i], F_DUPFD_CLOEXEC, 3);
        if (copies[i] < 0) FailInChild(reportWrite.Get());
      }
      for (int i = 0; i < 3; ++i) {
        if (dup2(copies[i], i) < 0) FailInChild(reportWrite.Get());
      }
      if (ownTerminal && (setsid() < 0 || ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0)) {
        FailInChild(reportWrite.Get());
      }
      CloseOthersAtExec(highestFd);
      if (directory != nullptr && chdir(directory) != 0) FailInChild(reportWrite.Get());
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execve(program.c_str(), argv.data(), envp.data());
      FailInChild(reportWrite.Get());
    }
  }
  if (pid_ < 0) {
    startError_ = errno;
    return;
  }
  // The parent keeps only the reading ends; the report pipe closes at the child's exec.
  captureWrite.Reset();
  reportWrite.Reset();
  int error = 0;
  ssize_t got;
  do {
    got = read(reportRead.Get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    startError_ = error == 0 ? ENOEXEC : error;
    Wait();
    status_ = -1;
    return;
  }
  outputFd_ = std::move(captureRead);
}

ChildProcess::~ChildProcess() {
  outputFd_.Reset();
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

void ChildProcess::ReadOutput(const std::function<void(std::string_view)>& sink) {
  char buffer[4096];
  while (outputFd_.IsOpen()) {
    const ssize_t got = read(outputFd_.Get(), buffer, sizeof buffer);
    if (got > 0) {
      sink(std::string_view(buffer, static_cast<size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;  // every writer is gone (or the pipe failed)
    }
  }
  outputFd_.Reset();
}

void ChildProcess::ReadOutput(const std::function<void(std::string_view)>& sink,
                              const CommandWaits& waits) {
  char buffer[4096];
  DescriptorWatch pipe(outputFd_.Get());
  while (outputFd_.IsOpen() && !waits.Stopped()) {
    SleepOn(waits, pipe);
    if (!pipe.TakeReady()) continue;
    const ssize_t got = read(outputFd_.Get(), buffer, sizeof buffer);
    if (got > 0) {
      sink(std::string_view(buffer, static_cast<size_t>(got)));
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    break;  // every writer is gone (or the pipe failed)
  }
  outputFd_.Reset();
}

bool ChildProcess::ReapIfEnded() {
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return false;
  reaped_ = true;
  status_ = done == pid_ ? DecodeStatus(status) : -1;
  return true;
}

void ChildProcess::EndEarly(const CommandWaits& waits, InputSource& process) {
  kill(pid_, SIGHUP);
  kill(pid_, SIGCONT);  // a stopped program cannot take SIGHUP
  const int64_t deadline = waits.clock.MonotonicMs() + kEndGraceMs;
  while (waits.clock.MonotonicMs() < deadline) {
    if (ReapIfEnded()) return;
    waits.waiter.WaitUntil(std::min(deadline, waits.clock.MonotonicMs() + kStopLookMs),
                           {{&process, true}});
  }
  if (!ReapIfEnded()) kill(pid_, SIGKILL);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, 0);
  } while (done < 0 && errno == EINTR);
  reaped_ = true;
  status_ = done == pid_ ? DecodeStatus(status) : -1;
  return status_;
}

int ChildProcess::Wait(const CommandWaits& waits) {
  if (pid_ <= 0) return -1;
  if (reaped_) return status_;
  // A pidfd wakes the sleep when the program ends; without one the sleep is the look's.
  const UniqueFd processFd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
  {
    DescriptorWatch process(processFd.Get());
    while (!ReapIfEnded()) {
      if (waits.Stopped()) {
        EndEarly(waits, process);
        break;
      }
      SleepOn(waits, process);
      process.TakeReady();
    }
  }
  return Wait();
}

}  // namespace platform
