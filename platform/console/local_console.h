#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"
#include "platform/unique_fd.h"

namespace platform {

class Clock;
class Environment;
struct ScreenFrame;

// How a console that nobody looks at lets written bytes wait, so that what later bytes draw
// over or scroll away is never drawn. Past `boundBytes` they are drawn at once (up to the last
// line end). In the moments the line makes the door wait (DrawDueBytes), they are planned, at
// most about `stepBytes` at a time, each step far shorter than the time the line takes to drain
// what it holds, so the line never runs dry while the console works and never waits while
// bytes are left to plan; once `stretchBytes` are planned they are drawn as the plan says. A
// stretch spans many screens' worth of lines, which the planners need to find most of it moot.
// What comes after the part found moot is planned again with the next stretch when it is at
// most `longestCarry` and half the stretch (so every stretch gets on), else drawn.
struct DeferredDrawing {
  size_t boundBytes = 256 * 1024;
  size_t stepBytes = 8 * 1024;
  size_t stretchBytes = 64 * 1024;
  size_t longestCarry = 32 * 1024;
};

// One cell of the PC text screen: the CP437 character and the attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct ScreenCell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// The screen as video memory held it: row after row, low byte character, high byte attribute.
using ScreenImage = std::array<uint16_t, kScreenRows * kScreenColumns>;

// Where output of the command interpreter and the companion goes.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Bytes as a program wrote them (CP437 text with CR LF line ends).
  virtual void WriteOutput(std::string_view bytes) = 0;
  // CLS.
  virtual void ClearOutput() = 0;
};

// A second view of the screen (the sysop monitor). It is told of changes while the screen is
// being written, so it only takes note there and reads the screen at a paint point.
class ScreenWatcher {
 public:
  virtual ~ScreenWatcher() = default;
  // A cell, the cursor or whether the cursor shows changed.
  virtual void ScreenChanged() = 0;
  // The console paints; with `onlyIfDue` in the middle of output, where a paint may wait.
  virtual void PaintPoint(bool onlyIfDue) = 0;
  virtual void Bell() = 0;
};

// The sysop's screen and keyboard: a virtual 80 x 25 PC text screen, painted onto the sysop's
// terminal when there is one. Rows and columns are 1-based; rows 1-23 are the text window
// between status draws. Everything written through WriteConsole is interpreted as the DOS
// console device with its ANSI driver did; the other calls are the BIOS and BASIC services.
class LocalConsole : public ConsoleOutput {
 public:
  // A headless console: the screen is kept but shown nowhere; no keyboard.
  LocalConsole();
  // A console painted onto `terminal` (which it owns and closes), keys read
  // from it. The terminal is put in raw mode and restored on every way out. `clock` (which
  // outlives the console) paces the paints and the keys' wait for the rest of a sequence.
  LocalConsole(UniqueFd terminal, const Clock& clock);
  ~LocalConsole() override;
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  // Chooses by LINTEL_CONSOLE: unset means the controlling terminal when there is one and
  // the caller is not on stdio; "none" means headless; anything else is a terminal device path.
  static std::unique_ptr<LocalConsole> Open(const Environment& environment, bool callerOnStdio,
                                            const Clock& clock);

  // "CONS:": CP437 text with ESC sequences (cursor, colour, clear), CR, LF, BS, BEL, TAB.
  void WriteConsole(std::string_view bytes);
  // Does deferred work that is due (DeferredDrawing) in a moment that would otherwise be
  // spent waiting, such as a line that takes no more yet. True when it did some.
  bool DrawDueBytes();
  // Smaller sizes show the same rules on fewer bytes.
  void SetDeferredDrawing(const DeferredDrawing& sizes);
  // BASIC PRINT: the text at the cursor in the current colour, scrolling in the text window;
  // codes below 32 other than CR, LF, BEL, BS and TAB show as their glyphs.
  void Print(std::string_view text);
  // The end of a printed line: to column 1 of the next row, scrolling the text window.
  void NewLine();
  // BASIC COLOR: foreground 0-31 (16-31 blink), background 0-7, for Print, NewLine, ClearWindow.
  void SetColour(int foreground, int background);
  // BASIC LOCATE and the BIOS cursor services.
  void SetCursor(int row, int column);
  int CursorRow() const;
  int CursorColumn() const;
  void ShowCursor(bool visible);
  bool CursorVisible() const;
  // BASIC VIEW PRINT: the rows that scroll (1-23 normally, 1-25 while drawing the status).
  // The cursor stays where it is.
  void SetTextWindow(int topRow, int bottomRow);
  int TextWindowTop() const;
  int TextWindowBottom() const;
  // BASIC CLS: blanks the text window in the current colour; cursor to its first row.
  void ClearWindow();
  // Blanks all 25 rows in the current colour; cursor to row 1, column 1.
  void ClearAll();
  // BIOS write character and attribute at a position; the cursor does not move. Every code,
  // 0-31 included, shows as its glyph.
  void WriteCell(int row, int column, uint8_t character, uint8_t attribute);
  // BIOS teletype: the character at the cursor keeping that cell's attribute, cursor advances.
  void Teletype(uint8_t character);
  ScreenCell CellAt(int row, int column) const;
  ScreenImage ReadScreen() const;
  // The screen and the cursor as one picture, as the console paints it (screen_renderer.h);
  // it stays as it is until the console is next used.
  const ScreenFrame& Frame() const;
  // The text of a row (CP437 bytes, 80 of them), for tests and diagnostics.
  std::string RowText(int row) const;

  // The local bell, on the sysop's terminal.
  void Bell();
  // Paints what changed onto the terminal. Cheap when nothing changed.
  void Paint();
  bool HasTerminal() const;
  // Hands the terminal to a child program (normal mode, screen left as is) and takes it back
  // (raw mode, full repaint). Nesting is not supported.
  void SuspendTerminal();
  void ResumeTerminal();
  // The terminal descriptor for a child's standard streams; -1 when headless.
  int TerminalDescriptor() const;

  Keyboard& keyboard();
  // Tells `watcher` (nullptr: nobody) of changes, paints and the bell.
  void SetScreenWatcher(ScreenWatcher* watcher);

  // ConsoleOutput: program output goes to the screen like CONS: and is painted at once (a
  // program may run a long time after it), CLS clears the text window.
  void WriteOutput(std::string_view bytes) override;
  void ClearOutput() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
