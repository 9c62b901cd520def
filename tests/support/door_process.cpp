/*
 * Runs a program as a child process for tests, with chosen environment, directory, standard
 * streams and controlling terminal. Start prepares everything, forks, and waits on a close-on-exec
 * pipe that tells a successful exec from a failed setup. Afterwards the exit is collected in one
 * place, Reap, which IsRunning, the waits and Kill share through pid_ and exitCode_. A wait can
 * also read the terminals, so that a program writing to them does not block.
 */
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/unique_fd.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// How often a wait looks at the child when no terminal has anything to read.
constexpr int kReapCheckMs = 20;
// Bounds the last read of the lines after the exit, should something the program started
// still write there.
constexpr int kFinalDrainPasses = 1000;

// What the child reports through the close-on-exec pipe when it cannot get to exec.
struct ChildFailure {
  // Holds a ChildStage value, sent as a plain int.
  int stage;
  int errnoValue;
};

// Listed in the order in which the child goes through the steps.
enum ChildStage { kSetControllingTerminal, kRedirect, kChangeDirectory, kExec };

const char* StageText(int stage) {
  switch (stage) {
    case kSetControllingTerminal:
      return "cannot take the controlling terminal";
    case kRedirect:
      return "cannot set up the standard streams";
    case kChangeDirectory:
      return "cannot change to the working directory";
    default:
      return "cannot execute";
  }
}

// Only async-signal-safe calls from here to exec.
[[noreturn]] void FailInChild(int pipeFd, int stage) {
  // errno is copied before write is called, since that call may change it.
  ChildFailure failure{stage, errno};
  ssize_t ignored = write(pipeFd, &failure, sizeof failure);
  (void)ignored;
  // _exit skips the exit handlers and stream buffers copied from the parent, which would otherwise
  // run or be flushed twice.
  _exit(127);
}

// dup2 onto the same number does nothing and would leave close-on-exec set, so the stream would
// vanish at exec; that case clears the flag instead. A copy made by dup2 starts without the flag.
bool MoveTo(int fd, int target) {
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) == target;
}

int RemainingMs(SteadyClock::time_point deadline) {
  // Rounded up, so 0.4 ms still counts as 1 and a result of 0 means that the deadline has passed.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// On failure the result holds a negative descriptor and error has the text; callers test Get().
// O_NOCTTY keeps the test process from taking an opened terminal as its own controlling terminal.
platform::UniqueFd OpenForChild(const fs::path& path, int flags, std::string& error) {
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) error = "cannot open " + path.string() + ": " + std::strerror(errno);
  return platform::UniqueFd(fd);
}

}  // namespace

DoorProcess::DoorProcess(std::vector<std::string> args, std::map<std::string, std::string> env,
                         fs::path workingDirectory)
    : args_(std::move(args)),
      env_(std::move(env)),
      workingDirectory_(std::move(workingDirectory)) {}

DoorProcess::~DoorProcess() {
  Kill();
}

std::map<std::string, std::string> DoorProcess::BasicEnvironment() {
  return {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"TERM", "dumb"}};
}

// Looks one level below /usr/lib first, then in two fixed places, and returns an empty string if
// nothing is found. The error_code overloads keep an unreadable directory from throwing.
std::string DoorProcess::FaketimeLibrary() {
  std::vector<fs::path> candidates;
  std::error_code error;
  for (fs::directory_iterator it("/usr/lib", error), end; !error && it != end;
       it.increment(error)) {
    candidates.push_back(it->path() / "faketime" / "libfaketime.so.1");
  }
  // Directory order is not specified, so sorting makes the choice the same on each run.
  std::sort(candidates.begin(), candidates.end());
  candidates.push_back("/usr/lib/faketime/libfaketime.so.1");
  candidates.push_back("/usr/local/lib/faketime/libfaketime.so.1");
  for (const auto& candidate : candidates) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return "";
}

// Returns true only after the exec has succeeded. On false, startError_ says why and the object
// holds no child from this call, unless one was already started.
bool DoorProcess::Start(std::initializer_list<TestTerminal*> terminals) {
  startError_.clear();
  // pid_ stays set after the program ends, so an object runs one program. A failed start resets
  // it, and another attempt is possible.
  if (pid_ >= 0) {
    startError_ = "already started";
    return false;
  }
  if (args_.empty()) {
    startError_ = "no program given";
    return false;
  }

  std::map<std::string, std::string> env = env_;
  if (faketimeSetting_) {
    std::string library = FaketimeLibrary();
    if (library.empty()) {
      startError_ = "libfaketime is not installed";
      return false;
    }
    auto preload = env.find("LD_PRELOAD");
    // A preload given by the caller is kept, but comes after the time library.
    env["LD_PRELOAD"] = preload == env.end() ? library : library + ":" + preload->second;
    env["FAKETIME"] = *faketimeSetting_;
    // A sanitizer build insists on coming first among the preloads otherwise.
    env.try_emplace("ASAN_OPTIONS", "verify_asan_link_order=0");
  }

  if (outputPath_.empty()) {
    // The directory belongs to the object, so the output can be read after the program has ended.
    outputDirectory_ = std::make_unique<TempDirectory>("lintel-door");
    outputPath_ = outputDirectory_->PathOf("output.txt");
  }

  platform::UniqueFd output =
      OpenForChild(outputPath_, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, startError_);
  if (output.Get() < 0) return false;
  platform::UniqueFd input;
  platform::UniqueFd standardOutput;
  // When both streams name the same path, as with a terminal, one read-write descriptor serves
  // both and nothing is truncated.
  if (!stdoutPath_.empty() && stdoutPath_ == stdinPath_) {
    input = OpenForChild(stdinPath_, O_RDWR, startError_);
    if (input.Get() < 0) return false;
  } else {
    input = OpenForChild(stdinPath_, O_RDONLY, startError_);
    if (input.Get() < 0) return false;
    if (!stdoutPath_.empty()) {
      standardOutput = OpenForChild(stdoutPath_, O_WRONLY | O_CREAT | O_TRUNC, startError_);
      if (standardOutput.Get() < 0) return false;
    }
  }
  int stdoutFd = !stdoutPath_.empty() && stdoutPath_ == stdinPath_ ? input.Get()
                 : standardOutput.Get() >= 0                       ? standardOutput.Get()
                                                                   : output.Get();
  platform::UniqueFd controlling;
  if (!controllingTerminal_.empty()) {
    controlling = OpenForChild(controllingTerminal_, O_RDWR, startError_);
    if (controlling.Get() < 0) return false;
  }

  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  for (auto& arg : args_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers are taken only when envStrings is complete, because a growing vector would move
  // the strings.
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string directory = workingDirectory_.string();

  int report[2];
  // A successful exec closes the write end and the parent reads end of file; a failure sends a
  // ChildFailure instead.
  if (pipe2(report, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  platform::UniqueFd reportRead(report[0]);
  platform::UniqueFd reportWrite(report[1]);

  pid_t pid = fork();
  if (pid < 0) {
    startError_ = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal mask and ignored signals survive exec, so both are reset to give the
    // program a normal start. The calls for SIGKILL and SIGSTOP fail harmlessly.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);
    // Only a session leader can take a controlling terminal, so this comes before the ioctl. It
    // also makes the child a group leader, which Kill relies on.
    setsid();
    if (controlling.Get() >= 0 && ioctl(controlling.Get(), TIOCSCTTY, 0) != 0) {
      FailInChild(reportWrite.Get(), kSetControllingTerminal);
    }
    if (!MoveTo(input.Get(), STDIN_FILENO) || !MoveTo(stdoutFd, STDOUT_FILENO) ||
        !MoveTo(output.Get(), STDERR_FILENO)) {
      FailInChild(reportWrite.Get(), kRedirect);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      FailInChild(reportWrite.Get(), kChangeDirectory);
    }
    // There is no PATH search, and a relative program path is resolved from the directory just
    // entered.
    execve(argv[0], argv.data(), envp.data());
    FailInChild(reportWrite.Get(), kExec);
  }

  pid_ = pid;
  // The parent must drop its own write end, or the read below would never see end of file.
  reportWrite = platform::UniqueFd();
  ChildFailure failure{};
  ssize_t n;
  do {
    n = read(reportRead.Get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    // The child is already on its way out, so the blocking wait is short and leaves no zombie.
    Reap(true);
    pid_ = -1;
    exitCode_.reset();
    startError_ = std::string(StageText(failure.stage)) + " " + args_[0] + ": " +
                  std::strerror(failure.errnoValue);
    return false;
  }
  // The program has its own descriptors now. While the test held the slave side open, no hang-up
  // would show after the program ends.
  for (TestTerminal* terminal : terminals) terminal->CloseSlave();
  return true;
}

// True means that nothing is left to wait for: no child, or an exit already recorded. The status
// can be collected only once, so it is kept in exitCode_.
bool DoorProcess::Reap(bool block) {
  if (pid_ < 0 || exitCode_) return true;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result != pid_) return false;
  // Death by a signal is reported as a shell does it: SIGKILL gives 128 + 9 = 137.
  exitCode_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  return true;
}

bool DoorProcess::IsRunning() {
  return pid_ >= 0 && !Reap(false);
}

std::optional<int> DoorProcess::WaitForExit(int timeoutMs) {
  return WaitForExitPumping(timeoutMs, {});
}

// Returns the exit code, or nullopt if time runs out or nothing was started. A timeout leaves the
// program running.
std::optional<int> DoorProcess::WaitForExitPumping(int timeoutMs,
                                                   std::initializer_list<TestTerminal*> terminals) {
  if (pid_ < 0) return exitCode_;
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    // Checked before the deadline, so even a timeout of 0 notices a program that has ended.
    if (Reap(false)) {
      // What it wrote before it ended is still in the lines.
      for (TestTerminal* terminal : terminals) {
        for (int pass = 0; pass < kFinalDrainPasses && terminal->Pump(0); ++pass) {
        }
      }
      return exitCode_;
    }
    int left = RemainingMs(deadline);
    if (left == 0) return std::nullopt;
    // Sleep on the lines that have a program on them; a closed one reports hang-up at once.
    std::vector<pollfd> watches;
    for (TestTerminal* terminal : terminals) {
      if (terminal->MasterFd() >= 0 && !terminal->SlaveSideClosed()) {
        watches.push_back(pollfd{terminal->MasterFd(), POLLIN, 0});
      }
    }
    // The exit of the child does not wake poll, so the sleep is capped at kReapCheckMs. With no
    // terminals this is a plain sleep.
    poll(watches.data(), watches.size(), std::min(left, kReapCheckMs));
    for (TestTerminal* terminal : terminals) terminal->Pump(0);
  }
}

void DoorProcess::SendSignal(int signalNumber) {
  // A child that has not been collected keeps its pid, so the signal cannot reach an unrelated
  // process.
  if (IsRunning()) kill(pid_, signalNumber);
}

void DoorProcess::Kill() {
  if (!IsRunning()) return;
  // The program leads its own process group: take what it started along.
  if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
  // Waits for the end, so exitCode_ is set when this returns.
  Reap(true);
}

// Reads the file anew at each call, so it also works while the program runs. It holds standard
// error, and standard output unless that was sent elsewhere.
std::string DoorProcess::Output() const {
  if (outputPath_.empty()) return "";
  std::ifstream in(outputPath_, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
