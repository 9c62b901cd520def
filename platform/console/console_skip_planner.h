#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_stream.h"

namespace platform {

// A stretch [from, to) of deferred console bytes that needs no drawing, and what of it still
// counts: the colours it leaves (SGR from its last reset of the pen on), whether it shows or
// hides the cursor, and the last character it printed (for a repeat after it).
struct SkipRange {
  size_t from = 0;
  size_t to = 0;
  int row = 0;  // where the cursor stands at `to`, 0-based
  int column = 0;
  std::string pen;
  std::optional<bool> cursorVisible;
  std::optional<uint8_t> lastGlyph;
  bool Empty() const { return to <= from; }
};

// What the mode sequences so far leave the console's modes as, for LocalConsole to know
// whether the models hold: wrapping turned off (or on again), any other mode touched (for good).
struct ModeState {
  bool wrapOff = false;
  bool otherTouched = false;
  bool Default() const { return !wrapOff && !otherTouched; }
  void Apply(std::string_view sequence);
};

// Finds what of a stretch of console bytes the console may leave undrawn because the rest of
// the stretch draws over it: the stretch is cut into parts at every carriage return and every
// return of the cursor home (ESC[H, or a clear of the screen), a cheap model follows the
// cursor from where it stands and marks the cells each part writes, and a run of parts whose
// cells the parts after it all write again is skippable. Only text, CR, LF, cursor placing,
// colours, erasing and showing the cursor are understood; anything else (scrolling, tabs, other
// modes, a saved position) ends the model there, and only what lies after it may be skipped. The
// skipped bytes still give the feed their colours, cursor visibility and last character, so the
// screen ends exactly as if every byte had been drawn. The feed then puts the cursor where the
// model has it and goes on at `to` (a carriage return or a home sequence) with its stream state
// back to text. Lines that scroll the whole window out of sight are found the same way
// (console_scroll_planner.h); the longer of the two stretches is the one skipped.
//
// `tokenizer` is the feed's, copied so the stream state carries over. The text window's rows
// are 1-based, as LocalConsole keeps them.
// `cursorRow` and `cursorColumn` (0-based) are where the cursor stands before the bytes.
// `defaultModes` is false once a mode was changed (ModeState): then nothing is skipped, and
// nothing after a change of mode in the bytes either.
SkipRange PlanSkip(ConsoleStreamTokenizer tokenizer, std::string_view bytes, int windowTop,
                   int windowBottom, int cursorRow, int cursorColumn, bool defaultModes);

// The same plan made a stretch at a time, for bytes that keep coming (a console's deferred
// bytes, planned while the line drains): Extend(bytes) plans what `bytes` holds past the
// bytes planned so far, which it must still begin with, unchanged.
class SkipPlan {
 public:
  SkipPlan(const ConsoleStreamTokenizer& tokenizer, int windowTop, int windowBottom, int cursorRow,
           int cursorColumn, bool defaultModes);
  ~SkipPlan();
  SkipPlan(const SkipPlan&) = delete;
  SkipPlan& operator=(const SkipPlan&) = delete;

  void Extend(std::string_view bytes);
  size_t Planned() const { return planned_; }
  // What of the bytes planned so far may be skipped.
  SkipRange Result();

 private:
  struct Models;
  std::unique_ptr<Models> models_;
  size_t planned_ = 0;
};

}  // namespace platform
