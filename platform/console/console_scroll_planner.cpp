#include "platform/console/console_scroll_planner.h"

#include <algorithm>

#include "platform/console/console_sequence.h"
#include "platform/console/local_console.h"

namespace platform {

namespace {

// Colours without a reset of the pen pile up; past this the model gives up.
constexpr size_t kMaxPen = 1024;

}  // namespace

ScrollPlanner::ScrollPlanner(const ConsoleStreamTokenizer& tokenizer, int windowTop,
                             int windowBottom, int row, int column)
    : tokenizer_(tokenizer), enabled_(windowTop == 1 && windowBottom == kScreenRows) {
  if (!enabled_ || !tokenizer.InText()) return;
  // At the last column libvterm may be waiting to wrap, which it does not tell: then only the
  // row is known until a carriage return.
  if (column < kScreenColumns - 1) {
    Begin(0, row, column);
  } else {
    rowOnly_ = row;
  }
}

void ScrollPlanner::Text(std::string_view run) {
  lastGlyph_ = static_cast<uint8_t>(run.back());
  rowOnly_.reset();
  if (known_) Write(run.size());
}

void ScrollPlanner::Control(uint8_t byte, bool inSequence) {
  if (byte == '\r' && rowOnly_ && !inSequence) {
    Begin(tokenizer_.Position(), *rowOnly_, 0);
    return;
  }
  rowOnly_.reset();
  if (!known_) return;
  if (byte == '\r') {
    MoveTo(row_, 0);
  } else if (byte == '\n') {
    LineFeed();
    if (!inSequence && !phantom_) {
      waiting_.push_back(Checkpoint{tokenizer_.Position(), scrolls_, row_, column_, penFrom_,
                                    penLog_.size(), cursorVisible_, lastGlyph_});
    }
  } else {
    Stop();
  }
}

void ScrollPlanner::Sequence(const ConsoleSequence& sequence) {
  if (!enabled_) return;
  switch (sequence.modelled) {
    case ModelledSequence::kNoEffect:
      return;
    case ModelledSequence::kUnknown:
      Stop();
      return;
    case ModelledSequence::kControlSequence:
      break;
  }
  const ControlSequenceCheck& check = sequence.check;
  if (check.verdict == ControlSequenceVerdict::kRepeat) {
    // The repeated character is known only when it was printed since the model began.
    if (known_ && lastGlyph_) {
      Write(static_cast<size_t>(check.repeatCount));
    } else {
      Stop();
    }
    return;
  }
  const char final = sequence.final;
  if (sequence.cursorVisible) {
    cursorVisible_ = *sequence.cursorVisible;
    return;
  }
  if (sequence.changesMode) {
    Stop();
    enabled_ = false;
    return;
  }
  if (!sequence.numeric) {
    Stop();
    return;
  }
  const int first = sequence.Number(0);
  if (final == 'm') {
    if (!known_) return;  // the model starts its colours afresh
    if (first == 0) penFrom_ = penLog_.size();
    penLog_ += sequence.bytes;
    if (penLog_.size() - penFrom_ > kMaxPen) Stop();
    return;
  }
  if (final == 'r') return;  // margins are dropped by the feed
  rowOnly_.reset();
  if (sequence.clearsScreen || final == 'H' || final == 'f') {
    // A clear homes the cursor (the feed adds the home).
    int row = 0;
    int column = 0;
    if (final != 'J') {
      row = std::clamp(first, 1, kScreenRows) - 1;
      column = sequence.numberCount > 1 ? std::clamp(sequence.Number(1), 1, kScreenColumns) - 1 : 0;
    }
    if (known_) {
      MoveTo(row, column);
    } else {
      Begin(tokenizer_.Position(), row, column);
    }
    return;
  }
  if (!known_) return;
  if ((final == 'K' || final == 'J') && sequence.numberCount == 1 && first <= 2) return;
  const int count = std::max(first, 1);
  if (sequence.numberCount == 1 && final >= 'A' && final <= 'D') {
    if (final == 'A') MoveTo(std::max(row_ - count, 0), column_);
    if (final == 'B') MoveTo(std::min(row_ + count, kScreenRows - 1), column_);
    if (final == 'C') MoveTo(row_, std::min(column_ + count, kScreenColumns - 1));
    if (final == 'D') MoveTo(row_, std::max(column_ - count, 0));
    return;
  }
  Stop();
}

SkipRange ScrollPlanner::Result() {
  Keep();
  return best_;
}

void ScrollPlanner::Begin(size_t at, int row, int column) {
  Stop();
  known_ = true;
  from_ = at;
  row_ = row;
  column_ = column;
  phantom_ = false;
  scrolls_ = 0;
  penLog_.clear();
  penFrom_ = 0;
  cursorVisible_.reset();
  lastGlyph_.reset();
}

// Everything from here on must be drawn; the best cut of the model so far stays.
void ScrollPlanner::Stop() {
  Keep();
  known_ = false;
  rowOnly_.reset();
  waiting_.clear();
}

void ScrollPlanner::Keep() {
  if (!settled_) return;
  const Checkpoint& cut = *settled_;
  if (cut.at - from_ > best_.to - best_.from) {
    best_ = SkipRange{from_,
                      cut.at,
                      cut.row,
                      cut.column,
                      penLog_.substr(cut.penFrom, cut.penTo - cut.penFrom),
                      cut.cursorVisible,
                      cut.lastGlyph};
  }
  settled_.reset();
}

// Characters at the cursor: each row filled leaves the wrap pending until the next one.
void ScrollPlanner::Write(size_t count) {
  while (count > 0) {
    if (phantom_) {
      column_ = 0;
      phantom_ = false;
      LineFeed();
    }
    const size_t room = static_cast<size_t>(kScreenColumns - column_);
    const size_t take = std::min(room, count);
    count -= take;
    if (take == room) {
      column_ = kScreenColumns - 1;
      phantom_ = true;
    } else {
      column_ += static_cast<int>(take);
    }
  }
}

// libvterm's line feed in a whole-screen window: the last row scrolls and keeps a pending
// wrap, any other row moves down and forgets it.
void ScrollPlanner::LineFeed() {
  if (row_ < kScreenRows - 1) {
    ++row_;
    phantom_ = false;
    return;
  }
  ++scrolls_;
  while (!waiting_.empty() && scrolls_ - waiting_.front().scrolls >= kScreenRows) {
    settled_ = waiting_.front();
    waiting_.pop_front();
  }
}

// Placing or moving the cursor ends a pending wrap, even where it stands.
void ScrollPlanner::MoveTo(int row, int column) {
  phantom_ = false;
  row_ = row;
  column_ = column;
}

}  // namespace platform
