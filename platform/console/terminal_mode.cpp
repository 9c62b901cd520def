#include "platform/console/terminal_mode.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kMaxResetBytes = 64;

// What the crash handler needs to give the sysop's terminal back. A signal handler can reach
// nothing but file-level state, so this is the one piece of it in the system; it is written
// only while `armed` is 0 and read only by the handler.
struct CrashGuard {
  volatile sig_atomic_t armed = 0;
  const TerminalMode* owner = nullptr;
  int fd = -1;
  termios mode{};
  char reset[kMaxResetBytes] = {};
  size_t resetLength = 0;
  std::array<struct sigaction, kCrashSignals.size()> previous{};
};

CrashGuard crashGuard;

void RestoreOnCrash(int signalNumber) {
  if (crashGuard.armed) {
    tcsetattr(crashGuard.fd, TCSANOW, &crashGuard.mode);
    ssize_t written = write(crashGuard.fd, crashGuard.reset, crashGuard.resetLength);
    static_cast<void>(written);
  }
  // SA_RESETHAND has put the default action back and SA_NODEFER lets it act at once.
  raise(signalNumber);
}

void ArmCrashGuard(const TerminalMode* owner, int fd, const termios& mode, std::string_view reset) {
  crashGuard.armed = 0;
  if (crashGuard.owner == nullptr) {
    struct sigaction action {};
    action.sa_handler = RestoreOnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &action, &crashGuard.previous[i]);
    }
  }
  crashGuard.owner = owner;
  crashGuard.fd = fd;
  crashGuard.mode = mode;
  crashGuard.resetLength = std::min(reset.size(), kMaxResetBytes);
  std::memcpy(crashGuard.reset, reset.data(), crashGuard.resetLength);
  crashGuard.armed = 1;
}

void DisarmCrashGuard(const TerminalMode* owner) {
  if (crashGuard.owner != owner) return;
  crashGuard.armed = 0;
  for (size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &crashGuard.previous[i], nullptr);
  }
  crashGuard.owner = nullptr;
}

}  // namespace

TerminalMode::TerminalMode(int fd, std::string_view crashReset) : fd_(fd) {
  isTerminal_ = fd_ >= 0 && isatty(fd_) == 1 && tcgetattr(fd_, &saved_) == 0;
  if (!isTerminal_) return;
  ArmCrashGuard(this, fd_, saved_, crashReset);
  MakeRaw();
}

TerminalMode::~TerminalMode() {
  if (!isTerminal_) return;
  Restore();
  DisarmCrashGuard(this);
}

void TerminalMode::Restore() {
  if (!isTerminal_) return;
  // TCSANOW: waiting for output to drain could hang on a terminal nobody reads any more.
  tcsetattr(fd_, TCSANOW, &saved_);
}

void TerminalMode::MakeRaw() {
  if (!isTerminal_) return;
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
}

}  // namespace platform
