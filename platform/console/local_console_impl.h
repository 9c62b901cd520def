#pragma once

// The inside of LocalConsole, shared by its source files: local_console.cpp (the services),
// console_feed.cpp (what goes into libvterm), console_terminal.cpp (the sysop's terminal).

#include <vterm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/console_skip_planner.h"
#include "platform/console/console_stream.h"
#include "platform/console/local_console.h"
#include "platform/console/terminal_escapes.h"
#include "platform/console/terminal_keyboard.h"
#include "platform/console/terminal_view.h"

namespace platform {

struct VTermFree {
  void operator()(VTerm* vterm) const { vterm_free(vterm); }
};

std::string CursorTo(int row0, int column0);

struct LocalConsole::Impl {
  // `clock` may be null for a headless console, which neither paints nor reads keys.
  Impl(UniqueFd terminal, const Clock* clock);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // The virtual screen. Feed hands libvterm bytes of our own making or checked by the feed.
  void Feed(std::string_view utf8) { vterm_input_write(vterm.get(), utf8.data(), utf8.size()); }
  VTermPos Cursor() const {
    VTermPos position;
    vterm_state_get_cursorpos(state, &position);
    return position;
  }
  void PutGlyphs(std::string_view cp437, bool wrap);
  void PutPrinted(std::string_view text);
  ScreenCell ReadCell(int row0, int column0) const;
  uint8_t PrintAttribute() const;
  template <typename Action>
  void WithPen(uint8_t attribute, Action action);

  // The console device (console_feed.cpp). Nobody looks at the screen between two paints
  // of the sysop's terminal (and never when there is none): bytes written meanwhile wait in
  // `pending`; Settle() brings the screen up to date and is called before anything paints,
  // reads or changes it another way.
  void WriteDevice(std::string_view bytes);
  void Settle() {
    if (!pending.empty()) SettlePending();
  }
  void SettlePending();
  // A settle of the size bound: up to PendingCut(), the rest kept waiting.
  void SettleToCut();
  bool DrawDueBytes();
  size_t PendingCut() const;
  void StartPlan();
  size_t DrawPlanned(size_t planned, bool mayCarry);
  class DeviceFeed;

  // The real terminal (console_terminal.cpp).
  bool Showing() const { return view && !view->gone() && !view->lent(); }
  void WriteTerminal(std::string_view bytes);
  void Paint();
  void PaintIfDue();
  void LeaveFinalPicture();
  // The screen and the cursor as one picture, made again only after a change: the sysop's
  // terminal and the monitor draw the same one.
  const ScreenFrame& Frame();

  // What libvterm tells the console about its screen.
  void NoteChange() {
    changed = true;
    frameStale = true;
    if (watcher != nullptr) watcher->ScreenChanged();
  }
  static int OnDamage(VTermRect, void* user) {
    static_cast<Impl*>(user)->NoteChange();
    return 1;
  }
  static int OnMoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<Impl*>(user)->NoteChange();
    return 1;
  }
  static int OnTermProp(VTermProp property, VTermValue* value, void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE) {
      impl->cursorVisible = value->boolean != 0;
      impl->NoteChange();
    }
    return 1;
  }
  static int OnBell(void* user) {
    auto* impl = static_cast<Impl*>(user);
    if (impl->Showing()) impl->view->Bell();
    if (impl->watcher != nullptr) impl->watcher->Bell();
    return 1;
  }
  // Answers libvterm would send back (cursor reports) have nowhere to go.
  static void DropOutput(const char*, size_t, void*) {}

  UniqueFd fd;
  const Clock* clock;
  std::optional<TerminalView> view;  // none without a terminal
  NoKeyboard noKeyboard;
  ScreenWatcher* watcher = nullptr;  // a second view (the sysop monitor), or nobody
  bool changed = true;               // since the last paint of the sysop's terminal
  int64_t lastPaintMs = 0;
  ScreenFrame frame;
  bool frameStale = true;

  std::unique_ptr<VTerm, VTermFree> vterm;
  VTermState* state = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;
  int windowTop = 1;
  int windowBottom = kScreenRows;
  int printForeground = 7;
  int printBackground = 0;

  // The console device's stream.
  ConsoleStreamTokenizer tokenizer;
  std::string feedBuffer;        // UTF-8 for libvterm, reused from write to write
  std::string pending;           // written while nobody looked, not yet on the screen
  std::optional<SkipPlan> plan;  // of the first bytes of `pending`, made a step at a time
  DeferredDrawing deferral;
  std::optional<uint8_t> lastGlyph;  // what CSI b repeats; none before the first character
  VTermPos savedCursor{0, 0};
  ModeState modes;  // the skip planner's models hold while these are the defaults
};

}  // namespace platform
