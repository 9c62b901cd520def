#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_skip_planner.h"
#include "platform/console/console_stream.h"

namespace platform {

// The other way deferred bytes become moot: lines that scroll the window. Once the bytes after
// a point scroll a whole-screen window as often as it is high, nothing drawn before that point
// is left on the screen, so the bytes before it count only for the state they leave: where the
// cursor stands, the colours, whether the cursor shows, the last character printed. The model
// follows the cursor through text (wrapping at the last column as libvterm does, with the
// pending wrap), CR, LF, cursor placing and moves, colours, erasing, a repeat and showing the
// cursor; anything else ends it, and it starts again at the next placing of the cursor or clear
// of the screen. Cuts are made after a line feed outside a sequence, with no wrap pending.
//
// A window of fewer rows never scrolls on a line feed (the console goes on to the status rows),
// and rows outside it would keep what was drawn there: the model then finds nothing.
//
// A sink of ConsoleStreamTokenizer; `tokenizer` is the one running it. Rows and columns as for
// PlanSkip.
class ScrollPlanner {
 public:
  ScrollPlanner(const ConsoleStreamTokenizer& tokenizer, int windowTop, int windowBottom, int row,
                int column);

  void Text(std::string_view run);
  void Control(uint8_t byte, bool inSequence);
  void Sequence(const ConsoleSequence& sequence);
  SkipRange Result();

 private:
  struct Checkpoint {
    size_t at;     // just after its line feed
    long scrolls;  // scrolls of the window up to there
    int row;
    int column;
    size_t penFrom;  // the colours since the model began: penLog_[penFrom, penTo)
    size_t penTo;
    std::optional<bool> cursorVisible;
    std::optional<uint8_t> lastGlyph;
  };

  void Begin(size_t at, int row, int column);
  void Stop();
  void Keep();
  void Write(size_t count);
  void LineFeed();
  void MoveTo(int row, int column);

  const ConsoleStreamTokenizer& tokenizer_;
  bool enabled_;
  bool known_ = false;
  std::optional<int> rowOnly_;  // the row is known, the column (or a pending wrap) is not
  size_t from_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool phantom_ = false;
  long scrolls_ = 0;
  std::deque<Checkpoint> waiting_;     // not yet followed by a window's worth of scrolls
  std::optional<Checkpoint> settled_;  // the last one that was
  SkipRange best_;
  std::string penLog_;
  size_t penFrom_ = 0;
  std::optional<bool> cursorVisible_;
  std::optional<uint8_t> lastGlyph_;
};

}  // namespace platform
