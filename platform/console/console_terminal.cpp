// The sysop's terminal: raw mode, painting the virtual screen onto it, its size, and the
// picture it keeps after the door has ended.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/console/local_console_impl.h"
#include "platform/console/vterm_pen.h"

namespace platform {

namespace {

// Long output still shows while it runs: paint at least this often.
constexpr int64_t kPaintIntervalMs = 50;
// How long a write may wait for a terminal that takes nothing before it counts as gone.
constexpr int kStuckTerminalMs = 5000;

constexpr std::string_view kEnterTerminal = "\x1b[?1049h";
constexpr std::string_view kLeaveTerminal = "\x1b[0m\x1b[?25h\x1b[?1049l";

int64_t NowMs() {
  return SystemClock().MonotonicMs();
}

bool BlankRow(const ScreenFrame& frame, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    const ScreenCell& cell = frame.At(row, column);
    if (cell.character != ' ' || (cell.attribute & 0x70) != 0) return false;
  }
  return true;
}

}  // namespace

LocalConsole::Impl::Impl(UniqueFd terminal)
    : fd(std::move(terminal)), vterm(vterm_new(kScreenRows, kScreenColumns)) {
  vterm_set_utf8(vterm.get(), 1);
  vterm_output_set_callback(vterm.get(), DropOutput, nullptr);
  state = vterm_obtain_state(vterm.get());
  screen = vterm_obtain_screen(vterm.get());
  // Without moverect libvterm reports a scroll as damage, which is all the painter needs.
  static constexpr VTermScreenCallbacks kCallbacks = {
      OnDamage, nullptr, OnMoveCursor, OnTermProp, OnBell, nullptr, nullptr, nullptr,
  };
  vterm_screen_set_callbacks(screen, &kCallbacks, this);
  vterm_state_set_bold_highbright(state, 1);
  vterm_screen_reset(screen, 1);

  if (fd.Get() < 0) return;
  mode.emplace(fd.Get());
  terminalKeyboard.emplace(fd.Get());
  WriteTerminal(kEnterTerminal);
  Paint();
}

LocalConsole::Impl::~Impl() {
  if (fd.Get() < 0) return;
  if (!terminalGone && !suspended) LeaveFinalPicture();
  // The terminal mode comes back before the descriptor closes.
  terminalKeyboard.reset();
  mode.reset();
}

ScreenCell LocalConsole::Impl::ReadCell(int row0, int column0) const {
  return ReadPcCell(screen, row0, column0);
}

ScreenFrame LocalConsole::Impl::Frame() const {
  ScreenFrame frame;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      frame.cells[row * kScreenColumns + column] = ReadCell(row, column);
    }
  }
  const VTermPos cursor = Cursor();
  frame.cursorRow = cursor.row + 1;
  frame.cursorColumn = std::min(cursor.col, kScreenColumns - 1) + 1;
  frame.cursorVisible = cursorVisible;
  return frame;
}

void LocalConsole::Impl::WriteTerminal(std::string_view bytes) {
  while (!bytes.empty() && !terminalGone) {
    const ssize_t written = write(fd.Get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd.Get(), POLLOUT, 0};
      if (poll(&writable, 1, kStuckTerminalMs) > 0 && (writable.revents & POLLOUT)) continue;
    }
    // EIO, EPIPE or a terminal that takes nothing: it is gone, the console goes on unseen.
    terminalGone = true;
  }
}

// The terminal's size, looked at on every paint: a resize (SIGWINCH to the terminal's
// programs) repaints the whole picture at the next paint, fitted to the new size.
void LocalConsole::Impl::TakeTerminalSize() {
  winsize size{};
  if (ioctl(fd.Get(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  renderer.SetTerminalSize(size.ws_row, size.ws_col);
}

void LocalConsole::Impl::Paint() {
  if (!Showing()) return;
  if (terminalKeyboard && terminalKeyboard->HungUp()) {
    terminalGone = true;
    return;
  }
  TakeTerminalSize();
  Settle();
  if (!changed && renderer.HasShownFrame()) return;
  const std::string bytes = renderer.Render(Frame());
  WriteTerminal(bytes);
  changed = false;
  lastPaintMs = NowMs();
}

void LocalConsole::Impl::PaintIfDue() {
  if (watcher != nullptr) watcher->PaintPoint(true);
  if (Showing() && NowMs() - lastPaintMs >= kPaintIntervalMs) Paint();
}

// The door's last picture stays on the sysop's terminal after the end: the terminal goes back
// to its normal screen, which then gets the picture, the cursor below its last line.
void LocalConsole::Impl::LeaveFinalPicture() {
  Settle();
  WriteTerminal(kLeaveTerminal);
  TakeTerminalSize();
  ScreenFrame frame = Frame();
  int lastRow = kScreenRows;
  while (lastRow > 0 && BlankRow(frame, lastRow)) --lastRow;
  const int shownRows = renderer.ShownRows();
  frame.cursorRow = std::clamp(lastRow + 1, 1, shownRows);
  frame.cursorColumn = 1;
  frame.cursorVisible = true;
  renderer.Invalidate();
  std::string bytes = renderer.Render(frame);
  bytes += "\x1b[0m";
  // The picture fills the terminal to its last row: one more line keeps it above the prompt.
  if (lastRow >= shownRows) bytes += "\x1b[" + std::to_string(renderer.TerminalRows()) + ";1H\r\n";
  WriteTerminal(bytes);
}

}  // namespace platform
