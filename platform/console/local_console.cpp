/*
 * Turns the console's calls into escape sequences and glyphs fed to a libvterm model of the 80 x
 * 25 screen, and answers queries from that model's cells. Written device bytes may still be
 * waiting undrawn, so calls that depend on the cursor, pen or cells settle them first. BIOS and
 * BASIC drawing goes through a borrowed pen, which leaves the colours of the ANSI stream alone.
 * Drawing calls end in a paced paint, while Paint itself does not wait for the interval. Rows and
 * columns are 1-based here and 0-based in the model.
 */
#include "platform/console/local_console.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "platform/console/local_console_impl.h"
#include "platform/console/terminal_escapes.h"
#include "platform/console/vterm_pen.h"
#include "platform/environment.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace platform {

// BASIC's colour and the console driver's are separate: the BIOS-style calls draw with their
// own attribute and leave the driver's pen as it was.
template <typename Action>
void LocalConsole::Impl::WithPen(uint8_t attribute, Action action) {
  // Waiting bytes may still change the pen, so they must be drawn before it is saved. Only the pen
  // is put back afterwards: where the action leaves the cursor is where it stays.
  Settle();
  const std::string saved = CurrentPen(state);
  Feed(PenForAttribute(attribute));
  action();
  Feed(saved);
}

uint8_t LocalConsole::Impl::PrintAttribute() const {
  // Bit 4 of the foreground moves to the blink bit. Foreground 30 on background 1 gives 0x0E |
  // 0x10 | 0x80 = 0x9E.
  return static_cast<uint8_t>((printForeground & 0x0F) | ((printBackground & 0x07) << 4) |
                              ((printForeground & 0x10) ? 0x80 : 0));
}

// The null clock is never dereferenced during construction, because Impl returns before making a
// view when the descriptor is negative.
LocalConsole::LocalConsole() : impl_(std::make_unique<Impl>(UniqueFd(), nullptr)) {}

LocalConsole::LocalConsole(UniqueFd terminal, const Clock& clock)
    : impl_(std::make_unique<Impl>(std::move(terminal), &clock)) {}

LocalConsole::~LocalConsole() = default;

std::unique_ptr<LocalConsole> LocalConsole::Open(const Environment& environment, bool callerOnStdio,
                                                 const Clock& clock) {
  const std::optional<std::string> setting = environment.Get("LINTEL_CONSOLE");
  // An empty value counts as unset.
  if (!setting || setting->empty()) {
    if (callerOnStdio) return std::make_unique<LocalConsole>();
    // The controlling terminal is the sysop's only when the caller is not on it, and only
    // while the door runs in its foreground (in the background it would be stopped).
    UniqueFd terminal(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Falling back to headless here also closes the descriptor, which the local UniqueFd owns.
    if (!terminal.IsOpen() || tcgetpgrp(terminal.Get()) != getpgrp()) {
      return std::make_unique<LocalConsole>();
    }
    return std::make_unique<LocalConsole>(std::move(terminal), clock);
  }
  if (strcasecmp(setting->c_str(), "none") == 0) return std::make_unique<LocalConsole>();
  UniqueFd terminal(open(setting->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  // A device named in the setting must open, unlike the controlling terminal above, whose absence
  // just means headless.
  if (!terminal.IsOpen())
    throw RunTimeError{kDeviceUnavailable, location::kConsoleDevice, *setting};
  return std::make_unique<LocalConsole>(std::move(terminal), clock);
}

bool LocalConsole::DrawDueBytes() {
  return impl_->DrawDueBytes();
}

void LocalConsole::SetDeferredDrawing(const DeferredDrawing& sizes) {
  // Bytes already waiting are dealt with under the old sizes before the new ones apply.
  impl_->Settle();
  impl_->deferral = sizes;
}

void LocalConsole::WriteConsole(std::string_view bytes) {
  // Nothing is settled first, unlike in the other drawing calls: these are the bytes that may be
  // deferred.
  impl_->WriteDevice(bytes);
  impl_->PaintIfDue();
}

void LocalConsole::Print(std::string_view text) {
  impl_->WithPen(impl_->PrintAttribute(), [&] { impl_->PutPrinted(text); });
  impl_->PaintIfDue();
}

void LocalConsole::NewLine() {
  impl_->WithPen(impl_->PrintAttribute(), [&] { impl_->Feed("\r\n"); });
  impl_->PaintIfDue();
}

void LocalConsole::SetColour(int foreground, int background) {
  // Only stored, and read by PrintAttribute at the next print or clear. Values wrap instead of
  // being clamped: foreground 33 becomes 1.
  impl_->printForeground = foreground & 0x1F;
  impl_->printBackground = background & 0x07;
}

void LocalConsole::SetCursor(int row, int column) {
  impl_->Settle();
  row = std::clamp(row, 1, kScreenRows);
  column = std::clamp(column, 1, kScreenColumns);
  impl_->Feed(CursorTo(row - 1, column - 1));
  impl_->PaintIfDue();
}

int LocalConsole::CursorRow() const {
  impl_->Settle();
  return impl_->Cursor().row + 1;
}

int LocalConsole::CursorColumn() const {
  impl_->Settle();
  // A model column of 80 would read as 81, so it is capped to keep the result within 1-80.
  return std::min(impl_->Cursor().col, kScreenColumns - 1) + 1;
}

void LocalConsole::ShowCursor(bool visible) {
  impl_->Settle();
  impl_->Feed(visible ? kShowCursor : kHideCursor);
  impl_->PaintIfDue();
}

bool LocalConsole::CursorVisible() const {
  impl_->Settle();
  return impl_->cursorVisible;
}

void LocalConsole::SetTextWindow(int topRow, int bottomRow) {
  impl_->Settle();
  topRow = std::clamp(topRow, 1, kScreenRows);
  // The top row is the lower bound, so a reversed pair such as 20, 10 becomes the single row 20.
  bottomRow = std::clamp(bottomRow, topRow, kScreenRows);
  const VTermPos cursor = impl_->Cursor();
  // Setting the margins homes the cursor; VIEW PRINT left it where it was.
  impl_->Feed(ScrollRegion(topRow, bottomRow));
  impl_->Feed(CursorTo(cursor.row, cursor.col));
  impl_->windowTop = topRow;
  impl_->windowBottom = bottomRow;
}

int LocalConsole::TextWindowTop() const {
  return impl_->windowTop;
}

int LocalConsole::TextWindowBottom() const {
  return impl_->windowBottom;
}

void LocalConsole::ClearWindow() {
  impl_->WithPen(impl_->PrintAttribute(), [&] {
    // Row by row, because erasing the whole screen would also wipe the rows outside the window.
    // For rows 1-23 this is 23 pairs of cursor move and line erase, then a move to the window's
    // first row.
    std::string clear;
    for (int row = impl_->windowTop; row <= impl_->windowBottom; ++row) {
      clear += CursorTo(row - 1, 0);
      clear += kEraseLine;
    }
    clear += CursorTo(impl_->windowTop - 1, 0);
    impl_->Feed(clear);
  });
  impl_->PaintIfDue();
}

void LocalConsole::ClearAll() {
  impl_->WithPen(impl_->PrintAttribute(),
                 [&] { impl_->Feed(std::string(kEraseScreen) + std::string(kCursorHome)); });
  impl_->PaintIfDue();
}

void LocalConsole::WriteCell(int row, int column, uint8_t character, uint8_t attribute) {
  // Ignored, not clamped as in SetCursor, so a bad position cannot overwrite a cell at the edge.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return;
  impl_->Settle();
  const VTermPos cursor = impl_->Cursor();
  impl_->WithPen(attribute, [&] {
    impl_->Feed(CursorTo(row - 1, column - 1));
    impl_->PutGlyphs(std::string_view(reinterpret_cast<const char*>(&character), 1), false);
    impl_->Feed(CursorTo(cursor.row, cursor.col));
  });
  impl_->PaintIfDue();
}

void LocalConsole::Teletype(uint8_t character) {
  impl_->Settle();
  const VTermPos cursor = impl_->Cursor();
  // Read after settling, since waiting bytes could change both the cursor's place and the cell
  // under it.
  const uint8_t attribute = impl_->ReadCell(cursor.row, cursor.col).attribute;
  impl_->WithPen(attribute, [&] {
    // The BIOS acted on BEL, BS, LF and CR and showed every other code as its glyph.
    if (character == '\a' || character == '\b' || character == '\n' || character == '\r') {
      impl_->Feed(std::string_view(reinterpret_cast<const char*>(&character), 1));
    } else {
      impl_->PutGlyphs(std::string_view(reinterpret_cast<const char*>(&character), 1), true);
    }
  });
  impl_->PaintIfDue();
}

ScreenCell LocalConsole::CellAt(int row, int column) const {
  // Outside the screen the answer is a default cell, a blank with attribute 0x07.
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return ScreenCell{};
  impl_->Settle();
  return impl_->ReadCell(row - 1, column - 1);
}

const ScreenFrame& LocalConsole::Frame() const {
  impl_->Settle();
  return impl_->Frame();
}

ScreenImage LocalConsole::ReadScreen() const {
  impl_->Settle();
  ScreenImage image{};
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const ScreenCell cell = impl_->ReadCell(row, column);
      // An 'A' (0x41) with attribute 0x1F is stored as 0x1F41.
      image[row * kScreenColumns + column] =
          static_cast<uint16_t>(cell.character | (cell.attribute << 8));
    }
  }
  return image;
}

std::string LocalConsole::RowText(int row) const {
  std::string text;
  if (row < 1 || row > kScreenRows) return text;
  impl_->Settle();
  for (int column = 0; column < kScreenColumns; ++column) {
    text += static_cast<char>(impl_->ReadCell(row - 1, column).character);
  }
  return text;
}

void LocalConsole::Bell() {
  if (impl_->Showing()) impl_->view->Bell();
  if (impl_->watcher != nullptr) impl_->watcher->Bell();
}

void LocalConsole::Paint() {
  impl_->Paint();
  // False means this is a full paint point, where PaintIfDue passes true for one that may wait.
  if (impl_->watcher != nullptr) impl_->watcher->PaintPoint(false);
}

bool LocalConsole::HasTerminal() const {
  return impl_->view && !impl_->view->gone();
}

void LocalConsole::SuspendTerminal() {
  if (!impl_->Showing()) return;
  // The last changes must reach the terminal before the child has it.
  impl_->Paint();
  impl_->view->LendToChild();
}

void LocalConsole::ResumeTerminal() {
  // Without a terminal on loan this does nothing, so an unmatched call is harmless.
  if (!impl_->view || !impl_->view->lent()) return;
  impl_->view->TakeBack();
  impl_->Paint();
}

int LocalConsole::TerminalDescriptor() const {
  return impl_->fd.Get();
}

void LocalConsole::SetScreenWatcher(ScreenWatcher* watcher) {
  // Kept as a plain pointer and not owned: the watcher must outlive its use here or be replaced
  // with nullptr first.
  impl_->watcher = watcher;
}

Keyboard& LocalConsole::keyboard() {
  // Tests only that a view exists, so its keyboard is still the one returned once the terminal is
  // gone.
  if (impl_->view) return impl_->view->keys();
  return impl_->noKeyboard;
}

void LocalConsole::WriteOutput(std::string_view bytes) {
  // This paints only when the interval has passed, hence the explicit Paint after it.
  WriteConsole(bytes);
  Paint();
}

void LocalConsole::ClearOutput() {
  ClearWindow();
}

}  // namespace platform
