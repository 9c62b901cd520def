#include "platform/console/terminal_view.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/terminal_escapes.h"

namespace platform {

namespace {

// How long a write may wait for a terminal that takes nothing before it counts as gone.
constexpr int kStuckTerminalMs = 5000;

}  // namespace

bool WriteToTerminal(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, kStuckTerminalMs) > 0 && (writable.revents & POLLOUT)) continue;
    }
    // EIO, EPIPE or a terminal that takes nothing.
    return false;
  }
  return true;
}

std::optional<TerminalSize> ReadTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

TerminalView::TerminalView(int fd, const Clock& clock, SmallTerminal small)
    : fd_(fd), mode_(fd, kLeaveAlternateScreen), keys_(fd, clock), renderer_(small) {
  Write(kEnterAlternateScreen);
  FollowSize();
}

TerminalView::~TerminalView() {
  if (!lent_ && !left_) Write(kLeaveAlternateScreen);
}

void TerminalView::Write(std::string_view bytes) {
  if (gone_) return;
  if (!WriteToTerminal(fd_, bytes)) gone_ = true;
}

void TerminalView::FollowSize() {
  if (const auto size = Size()) size_ = *size;
  renderer_.SetTerminalSize(size_.rows, size_.columns);
}

void TerminalView::Draw(const ScreenFrame& frame) {
  if (lent_ || gone_) return;
  Write(renderer_.Render(frame));
}

void TerminalView::Bell() {
  if (!lent_) Write(kBell);
}

void TerminalView::LeaveAlternateScreen() {
  Write(kLeaveAlternateScreen);
  renderer_.Invalidate();
  left_ = true;
}

void TerminalView::LendToChild() {
  Write(kLeaveAlternateScreen);
  // A child gets a cleared screen, not what the terminal showed before.
  Write(kClearTerminal);
  mode_.Restore();
  keys_.SetPaused(true);
  lent_ = true;
}

void TerminalView::LendToRelay() {
  Write(kLeaveAlternateScreen);
  keys_.SetPaused(true);
  lent_ = true;
}

void TerminalView::TakeBack() {
  mode_.MakeRaw();
  keys_.SetPaused(false);
  Write(kEnterAlternateScreen);
  renderer_.Invalidate();
  lent_ = false;
}

}  // namespace platform
