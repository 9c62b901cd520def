#include "platform/line/hangup_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

// The signal handler's own state, the one kind of global the system allows (a handler can
// reach nothing else): the flag it raises and the pipe end it writes to (-1 while no
// instance is installed, which also keeps a second instance out).
volatile std::sig_atomic_t hangupRaised = 0;
volatile std::sig_atomic_t wakeDescriptor = -1;

void OnHangupSignal(int) {
  const int savedErrno = errno;
  hangupRaised = 1;
  const int fd = wakeDescriptor;
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already wakes the wait; the byte may be dropped then.
    [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

HangupSignals::HangupSignals() {
  if (wakeDescriptor != -1) throw std::logic_error("only one HangupSignals at a time");
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) ThrowErrno(errno, location::kHangupPipe);
  wakeRead_.Reset(fds[0]);
  wakeWrite_.Reset(fds[1]);
  hangupRaised = 0;
  wakeDescriptor = wakeWrite_.Get();

  struct sigaction action {};
  action.sa_handler = OnHangupSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGHUP);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a call blocked when the signal comes fails with EINTR, and the code
  // around it looks at the flag, so the door ends however it was waiting.
  action.sa_flags = 0;
  sigaction(SIGHUP, &action, &previousHangup_);
  sigaction(SIGTERM, &action, &previousTerminate_);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
  // Ctrl-C and Ctrl-\ from the caller's terminal are keys of the caller, never an end.
  sigaction(SIGINT, &ignore, &previousInterrupt_);
  sigaction(SIGQUIT, &ignore, &previousQuit_);
}

HangupSignals::~HangupSignals() {
  sigaction(SIGQUIT, &previousQuit_, nullptr);
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
  sigaction(SIGHUP, &previousHangup_, nullptr);
  wakeDescriptor = -1;
  hangupRaised = 0;
}

bool HangupSignals::Raised() {
  return hangupRaised != 0;
}

void HangupSignals::ResetForChild() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigset_t signals;
  sigemptyset(&signals);
  for (int signalNumber : {SIGHUP, SIGTERM, SIGPIPE, SIGINT, SIGQUIT}) {
    sigaction(signalNumber, &standard, nullptr);
    sigaddset(&signals, signalNumber);
  }
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

void HangupSignals::OnReadable() {
  char bytes[64];
  while (true) {
    ssize_t count = read(wakeRead_.Get(), bytes, sizeof bytes);
    if (count > 0) continue;
    if (count < 0 && errno == EINTR) continue;
    return;  // empty (EAGAIN)
  }
}

}  // namespace platform
