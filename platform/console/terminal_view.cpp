/*
 * Shows PC screens on a terminal and passes it between this program and a child or relay. Text
 * goes out through WriteToTerminal, whose first failure sets gone_ and silences every later Write.
 * Lending leaves the second screen and pauses the keys; TakeBack undoes both and invalidates the
 * renderer, because what the terminal shows by then is unknown.
 */
#include "platform/console/terminal_view.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console/terminal_escapes.h"

namespace platform {

namespace {

// A terminal's output, for a wait until it takes bytes again.
class TerminalOutput final : public InputSource {
 public:
  explicit TerminalOutput(int fd) : fd_(fd) {}
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override { return false; }
  int OutputDescriptor() const override { return fd_; }
  void OnWritable() override { writable = true; }

  bool writable = false;

 private:
  int fd_;
};

}  // namespace

bool WriteToTerminal(int fd, std::string_view bytes, const Clock& clock, Waiter& waiter) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      TerminalOutput output(fd);
      // The limit is for each stall, not the whole text: a terminal that takes even one byte gets
      // a fresh wait. Only the flag set by OnWritable counts as success, so a wait that ends
      // otherwise falls through to false.
      waiter.WaitUntil(clock.MonotonicMs() + kStuckTerminalMs, {Watch{&output, false, true}});
      if (output.writable) continue;
    }
    // EIO, EPIPE or a terminal that takes nothing.
    return false;
  }
  return true;
}

std::optional<TerminalSize> ReadTerminalSize(int fd) {
  winsize size{};
  // A terminal whose size was never set can report 0 by 0 without an error; FollowSize then keeps
  // the size it had.
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_row, size.ws_col};
}

TerminalView::TerminalView(int fd, const Clock& clock, SmallTerminal small)
    : fd_(fd),
      clock_(clock),
      outputWait_(clock),
      mode_(fd, kLeaveAlternateScreen),
      keys_(fd, clock),
      renderer_(small) {
  Write(kEnterAlternateScreen);
  FollowSize();
}

TerminalView::~TerminalView() {
  // The members are destroyed after this body, so the normal screen is back before mode_ restores
  // the saved mode.
  if (!lent_ && !left_) Write(kLeaveAlternateScreen);
}

void TerminalView::Write(std::string_view bytes) {
  if (gone_) return;
  if (!WriteToTerminal(fd_, bytes, clock_, outputWait_)) gone_ = true;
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
  // Needed after LendToChild; LendToRelay left the mode raw, so there this only repeats it.
  mode_.MakeRaw();
  keys_.SetPaused(false);
  Write(kEnterAlternateScreen);
  renderer_.Invalidate();
  lent_ = false;
}

}  // namespace platform
