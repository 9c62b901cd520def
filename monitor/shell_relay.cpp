/*
 * Carries bytes between a terminal descriptor and the master side of a new pseudo-terminal. Output
 * passes straight through CopyOutput, while typing goes by way of typed_, which holds what the
 * master has not taken yet. While WantsWrite is true the caller polls RelayFd for writing as well
 * and then calls FlushTyped.
 */
#include "monitor/shell_relay.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/console/terminal_view.h"

namespace monitor {

namespace {

// Typing the shell does not read is kept up to this much; beyond, it is dropped.
constexpr size_t kMaxTypedBytes = 64 * 1024;

}  // namespace

std::unique_ptr<ShellRelay> ShellRelay::Open(int terminalFd, const platform::Clock& clock,
                                             std::string& error) {
  // O_NOCTTY keeps the new pseudo-terminal from becoming the monitor's own controlling terminal.
  platform::UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.IsOpen() || grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0) {
    error = std::string("no pseudo-terminal for the shell: ") + std::strerror(errno);
    return nullptr;
  }
  // Opens the far end through the master itself, so no path under /dev/pts has to be looked up.
  platform::UniqueFd slave(ioctl(master.Get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.IsOpen()) {
    error = std::string("no pseudo-terminal for the shell: ") + std::strerror(errno);
    return nullptr;
  }
  // CopyOutput reads until EAGAIN, so with a blocking master it would hang once the shell falls
  // silent.
  fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
  const int slaveFd = slave.Get();
  std::unique_ptr<ShellRelay> relay(
      new ShellRelay(terminalFd, clock, std::move(master), std::move(slave)));
  // A new terminal is cooked, echoing, its signal keys on; the sysop's terminal speaks UTF-8.
  termios mode{};
  if (tcgetattr(slaveFd, &mode) == 0) {
    mode.c_iflag |= IUTF8;
    tcsetattr(slaveFd, TCSANOW, &mode);
  }
  relay->FollowSize();
  return relay;
}

void ShellRelay::FollowSize() {
  winsize size{};
  // A terminal that reports zero rows or columns leaves the shell's size as it was.
  if (ioctl(terminalFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    ioctl(masterFd_.Get(), TIOCSWINSZ, &size);
  }
}

bool ShellRelay::CopyOutput() {
  std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t got = read(masterFd_.Get(), buffer.data(), buffer.size());
    if (got > 0) {
      if (!platform::WriteToTerminal(terminalFd_, {buffer.data(), static_cast<size_t>(got)}, clock_,
                                     outputWait_)) {
        // Still true, with ended_ untouched: both speak of the shell's side alone.
        return true;
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    ended_ = true;  // EIO: nothing holds the shell's end any more
    return false;
  }
}

bool ShellRelay::CopyInput() {
  std::array<char, 4096> buffer;
  ssize_t got;
  do {
    got = read(terminalFd_, buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (got <= 0) return false;
  // A read is kept whole or dropped whole: with 62,000 bytes waiting, 3,000 more are kept, but
  // 4,096 would make 66,096, over the 65,536 allowed.
  if (typed_.size() + static_cast<size_t>(got) <= kMaxTypedBytes) {
    typed_.append(buffer.data(), static_cast<size_t>(got));
  }
  FlushTyped();
  return true;
}

void ShellRelay::FlushTyped() {
  while (!typed_.empty()) {
    const ssize_t written = write(masterFd_.Get(), typed_.data(), typed_.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // on POLLOUT
    if (written <= 0) {
      typed_.clear();  // the shell's side is gone
      return;
    }
    typed_.erase(0, static_cast<size_t>(written));
  }
}

}  // namespace monitor
