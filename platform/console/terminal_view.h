#pragma once

#include <optional>
#include <string_view>

#include "platform/console/screen_renderer.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_mode.h"
#include "platform/waiter.h"

namespace platform {

class Clock;

// How long a write may wait for a terminal that takes nothing before it counts as gone.
inline constexpr int64_t kStuckTerminalMs = 5000;

// Writes every byte to a terminal, waiting in `waiter` on `clock` while a non-blocking one
// takes nothing; one that takes nothing for kStuckTerminalMs counts as gone, as does one that
// hangs up or a wait that a signal ends. False when it is gone.
bool WriteToTerminal(int fd, std::string_view bytes, const Clock& clock, Waiter& waiter);

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};
// The terminal's size as it is now; none when it cannot be had.
std::optional<TerminalSize> ReadTerminalSize(int fd);

// The sysop's terminal while a program shows a PC screen on it (the local console, the sysop
// monitor): raw, on the second screen, its keys read, frames drawn on it as the difference
// from the last one drawn. Lent to a child program or a shell's relay and taken back; as the
// sysop had it again when the object goes. The descriptor stays its owner's; it and `clock`
// (the keys' wait for the rest of a sequence) outlive the view.
class TerminalView {
 public:
  // `small` says who tells the sysop that the terminal is smaller than the PC screen.
  TerminalView(int fd, const Clock& clock, SmallTerminal small = SmallTerminal::kNoticeOnLastRow);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  int fd() const { return fd_; }
  TerminalKeyboard& keys() { return keys_; }
  bool lent() const { return lent_; }
  bool gone() const { return gone_; }
  // Nothing more is written once the terminal is gone (a write failed, or it hung up).
  void MarkGone() { gone_ = true; }
  void Write(std::string_view bytes);
  std::optional<TerminalSize> Size() const { return ReadTerminalSize(fd_); }
  // The size frames are drawn for: as last read (80 x 25 until one could be read).
  TerminalSize DrawnSize() const { return size_; }
  // Reads the size again (after a resize): a change draws the whole next frame anew, fitted.
  void FollowSize();

  // Brings the terminal's picture to `frame`: only what changed since the last frame drawn,
  // all of it the first time and after the picture was lost. Nothing while lent or gone.
  void Draw(const ScreenFrame& frame);
  bool HasDrawnFrame() const { return renderer_.HasShownFrame(); }
  // The rows of the PC screen a frame shows on this terminal.
  int ShownRows() const { return renderer_.ShownRows(); }
  // The bell, unless lent or gone.
  void Bell();

  // The normal screen back for good (the owner may draw its last picture there).
  void LeaveAlternateScreen();
  // To a child program: the normal screen, cleared, in the mode the sysop had; keys unread.
  void LendToChild();
  // To a shell's relay: the normal screen as it is, still raw (the shell's own terminal cooks
  // the keys); keys unread.
  void LendToRelay();
  // Raw again, on the second screen, keys read; the next frame is drawn whole.
  void TakeBack();

 private:
  int fd_;
  const Clock& clock_;
  // A write's wait for the terminal watches its output alone: it is a paint that waits, so
  // it neither paints nor serves the monitor meanwhile.
  PollWaiter outputWait_;
  TerminalMode mode_;
  TerminalKeyboard keys_;
  ScreenRenderer renderer_;
  TerminalSize size_{kScreenRows, kScreenColumns};
  bool lent_ = false;
  bool gone_ = false;
  bool left_ = false;
};

}  // namespace platform
