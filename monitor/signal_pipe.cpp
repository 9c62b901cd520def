/*
 * Hands signals to a poll loop as bytes, each the signal's number. The handler finds the pipe
 * through the static writeFd_, so nested instances must go in reverse order of creation.
 */
#include "monitor/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace monitor {

SignalPipe::SignalPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_.Reset(fds[0]);
    write_.Reset(fds[1]);
  }
  previousWriteFd_ = writeFd_;
  // Set before the handlers go in, so the first signal already finds the pipe.
  writeFd_ = write_.Get();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &saved_[i]);
}

SignalPipe::~SignalPipe() {
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  writeFd_ = previousWriteFd_;
}

std::vector<int> SignalPipe::Take() {
  std::vector<int> signals;
  unsigned char byte;
  while (read(read_.Get(), &byte, 1) == 1) signals.push_back(byte);
  return signals;
}

void SignalPipe::OnSignal(int signalNumber) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  if (writeFd_ >= 0) {
    ssize_t ignored = write(writeFd_, &byte, 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace monitor
