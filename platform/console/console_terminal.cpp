// The sysop's terminal: raw mode, painting the virtual screen onto it, its size, and the
// picture it keeps after the door has ended.
#include <algorithm>

#include "platform/clock.h"
#include "platform/console/local_console_impl.h"
#include "platform/console/terminal_escapes.h"
#include "platform/console/vterm_pen.h"

namespace platform {

namespace {

// Long output still shows while it runs: paint at least this often.
constexpr int64_t kPaintIntervalMs = 50;

bool BlankRow(const ScreenFrame& frame, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    const ScreenCell& cell = frame.At(row, column);
    if (cell.character != ' ' || (cell.attribute & 0x70) != 0) return false;
  }
  return true;
}

}  // namespace

LocalConsole::Impl::Impl(UniqueFd terminal, const Clock* paceClock)
    : fd(std::move(terminal)), clock(paceClock), vterm(vterm_new(kScreenRows, kScreenColumns)) {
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
  view.emplace(fd.Get(), *clock);
  Paint();
}

LocalConsole::Impl::~Impl() {
  if (fd.Get() < 0) return;
  if (Showing()) LeaveFinalPicture();
  // The terminal mode comes back before the descriptor closes.
  view.reset();
}

ScreenCell LocalConsole::Impl::ReadCell(int row0, int column0) const {
  return ReadPcCell(screen, row0, column0);
}

const ScreenFrame& LocalConsole::Impl::Frame() {
  if (!frameStale) return frame;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      frame.cells[row * kScreenColumns + column] = ReadCell(row, column);
    }
  }
  const VTermPos cursor = Cursor();
  frame.cursorRow = cursor.row + 1;
  frame.cursorColumn = std::min(cursor.col, kScreenColumns - 1) + 1;
  frame.cursorVisible = cursorVisible;
  frameStale = false;
  return frame;
}

void LocalConsole::Impl::WriteTerminal(std::string_view bytes) {
  // A terminal that is gone takes nothing more: the console goes on unseen.
  if (view) view->Write(bytes);
}

// The terminal's size is looked at on every paint: a resize (SIGWINCH to the terminal's
// programs) repaints the whole picture at the next paint, fitted to the new size.
void LocalConsole::Impl::Paint() {
  if (!Showing()) return;
  if (view->keys().HungUp()) {
    view->MarkGone();
    return;
  }
  view->FollowSize();
  Settle();
  if (!changed && view->HasDrawnFrame()) return;
  view->Draw(Frame());
  changed = false;
  lastPaintMs = clock->MonotonicMs();
}

void LocalConsole::Impl::PaintIfDue() {
  if (watcher != nullptr) watcher->PaintPoint(true);
  if (Showing() && clock->MonotonicMs() - lastPaintMs >= kPaintIntervalMs) Paint();
}

// The door's last picture stays on the sysop's terminal after the end: the terminal goes back
// to its normal screen, which then gets the picture, the cursor below its last line.
void LocalConsole::Impl::LeaveFinalPicture() {
  Settle();
  view->LeaveAlternateScreen();
  view->FollowSize();
  ScreenFrame picture = Frame();
  int lastRow = kScreenRows;
  while (lastRow > 0 && BlankRow(picture, lastRow)) --lastRow;
  const int shownRows = view->ShownRows();
  picture.cursorRow = std::clamp(lastRow + 1, 1, shownRows);
  picture.cursorColumn = 1;
  picture.cursorVisible = true;
  view->Draw(picture);
  std::string bytes(kResetAttributes);
  // The picture fills the terminal to its last row: one more line keeps it above the prompt.
  if (lastRow >= shownRows) {
    bytes += CursorPosition(view->DrawnSize().rows, 1);
    bytes += "\r\n";
  }
  WriteTerminal(bytes);
}

}  // namespace platform
