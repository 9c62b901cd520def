#include "platform/console/console_skip_planner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console_scroll_planner.h"
#include "platform/console/console_sequence.h"
#include "platform/console/local_console.h"

namespace platform {

namespace {

// The cells of the screen as bits, with whole runs set at once.
class Cells {
 public:
  void SetRange(int from, int count) {
    for (int bit = from; bit < from + count;) {
      const int word = bit / 64;
      const int offset = bit % 64;
      const int take = std::min(64 - offset, from + count - bit);
      const uint64_t mask = take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1) << offset;
      words_[static_cast<size_t>(word)] |= mask;
      bit += take;
    }
  }
  void SetAll() { words_.fill(~uint64_t{0}); }
  Cells& operator|=(const Cells& other) {
    for (size_t i = 0; i < words_.size(); ++i) words_[i] |= other.words_[i];
    return *this;
  }
  bool Within(const Cells& other) const {
    for (size_t i = 0; i < words_.size(); ++i) {
      if ((words_[i] & ~other.words_[i]) != 0) return false;
    }
    return true;
  }

 private:
  std::array<uint64_t, (kScreenRows * kScreenColumns + 63) / 64> words_{};
};

// Colours without a reset of the pen pile up; past this the model gives up.
constexpr size_t kMaxPen = 1024;

// More parts than this are merged pairwise: coarser, never wrong.
constexpr size_t kMaxParts = 256;

struct Part {
  size_t start;  // where its carriage return or home sequence begins
  int row;       // the cursor there
  int column;
  bool home;
  Cells written;
  // What the parts before it leave, from the first part on.
  size_t penFrom;  // the colours so far: penLog_ from here to penTo
  size_t penTo;
  std::optional<bool> cursorVisible;
  std::optional<uint8_t> lastGlyph;
};

}  // namespace

void ModeState::Apply(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[1] != '[') return;
  const char final = sequence.back();
  if (final != 'h' && final != 'l') return;
  std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  const bool dec = !parameters.empty() && parameters[0] == '?';
  if (dec) parameters.remove_prefix(1);
  while (true) {
    const size_t end = parameters.find(';');
    const std::string_view mode = parameters.substr(0, end);
    if (dec && mode == "7") {
      wrapOff = final == 'l';
    } else if (!(dec && mode == "25")) {
      otherTouched = true;
    }
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
}

namespace {

class Planner {
 public:
  Planner(const ConsoleStreamTokenizer& tokenizer, int windowTop, int windowBottom, int row,
          int column)
      : tokenizer_(tokenizer), regionBottom_(windowBottom - 1), windowBottom_(windowBottom) {
    (void)windowTop;  // the region's top never matters: nothing here moves up
    // Where libvterm shows the last column the cursor may be waiting to wrap, which it does
    // not tell: the model then waits for a home.
    if (tokenizer.InText() && column < kScreenColumns - 1) {
      known_ = true;
      row_ = row;
      column_ = column;
      StartPart(0, false);
    }
  }

  void Text(std::string_view run) {
    lastGlyph_ = static_cast<uint8_t>(run.back());
    if (!known_) return;
    for (size_t i = 0; i < run.size() && known_;) {
      if (phantom_) {
        // The pending wrap: a line feed (which must not scroll) and column 1.
        if (!LineFeed()) return;
        column_ = 0;
        phantom_ = false;
      }
      const size_t room = static_cast<size_t>(kScreenColumns - column_);
      const size_t count = std::min(room, run.size() - i);
      Mark(row_, column_, static_cast<int>(count));
      i += count;
      if (count == room) {
        column_ = kScreenColumns - 1;
        phantom_ = true;
      } else {
        column_ += static_cast<int>(count);
      }
    }
  }

  void Control(uint8_t byte, bool inSequence) {
    if (!known_) return;
    if (byte == '\r' && !inSequence) {
      column_ = std::min(column_, kScreenColumns - 1);
      StartPart(tokenizer_.Position() - 1, false);
      MoveTo(row_, 0);
    } else if (byte == '\r') {
      MoveTo(row_, 0);
    } else if (byte == '\n' && !inSequence) {
      // As the feed does it: the last row of a short window goes on to the status rows.
      if (windowBottom_ < kScreenRows && row_ == windowBottom_ - 1) {
        MoveTo(row_ + 1, column_);
      } else {
        const int before = row_;
        if (!LineFeed()) return;
        if (row_ != before) phantom_ = false;
      }
    } else {
      Stop();
    }
  }

  void Sequence(const ConsoleSequence& sequence) {
    switch (sequence.modelled) {
      case ModelledSequence::kNoEffect:
        return;
      case ModelledSequence::kUnknown:
        Stop();
        return;
      case ModelledSequence::kControlSequence:
        break;
    }
    // A repeat draws where the model cannot follow.
    if (sequence.check.verdict == ControlSequenceVerdict::kRepeat) {
      Stop();
      return;
    }
    const char final = sequence.final;
    if (sequence.cursorVisible) {
      cursorVisible_ = *sequence.cursorVisible;
      return;
    }
    if (sequence.changesMode) {
      frozen_ = true;
      Stop();
      return;
    }
    if (!sequence.numeric) {
      Stop();
      return;
    }
    if (final == 'm') {
      if (!known_) return;  // the first part starts its colours afresh
      // A first parameter of 0 (or none) resets the pen: what came before no longer counts.
      if (sequence.Number(0) == 0) penFrom_ = penLog_.size();
      penLog_ += sequence.bytes;
      if (penLog_.size() - penFrom_ > kMaxPen) Stop();
      return;
    }
    if (final == 'r') return;  // margins are dropped by the feed
    if (sequence.clearsScreen) {
      Home(tokenizer_.SequenceStart());
      if (!parts_.empty()) parts_.back().written.SetAll();
      return;
    }
    if (final == 'H' || final == 'f') {
      const int row = std::clamp(sequence.Number(0), 1, kScreenRows) - 1;
      const int column =
          sequence.numberCount > 1 ? std::clamp(sequence.Number(1), 1, kScreenColumns) - 1 : 0;
      if (row == 0 && column == 0) {
        Home(tokenizer_.SequenceStart());
        return;
      }
      if (known_) {
        MoveTo(row, column);
        phantom_ = false;  // placing the cursor ends a pending wrap, even where it stands
      }
      return;
    }
    if (!known_) {
      Stop();
      return;
    }
    if (final == 'K' && sequence.numberCount == 1 && sequence.Number(0) <= 2) {
      const int from = sequence.Number(0) == 0 ? column_ : 0;
      const int to = sequence.Number(0) == 1 ? column_ : kScreenColumns - 1;
      Mark(row_, from, to - from + 1);
      return;
    }
    Stop();
  }

  SkipRange Result() {
    // Where to go on drawing: one of the last two parts (text lines) or of the last homes (a
    // screen drawn again, the last of which may be cut off by the end of the stretch); before
    // it, the longest run of parts it and the rest write over.
    std::vector<size_t> candidates;
    if (parts_.size() >= 2) candidates = {parts_.size() - 1, parts_.size() - 2};
    for (size_t k = parts_.size(); k-- > 0 && candidates.size() < 6;) {
      if (parts_[k].home) candidates.push_back(k);
    }
    std::vector<Cells> after(parts_.size() + 1);
    for (size_t k = parts_.size(); k-- > 0;) {
      after[k] = after[k + 1];
      after[k] |= parts_[k].written;
    }
    SkipRange best;
    for (size_t k : candidates) {
      if (k == 0) continue;
      Cells skipped;
      size_t a = k;
      while (a > 0) {
        Cells wider = skipped;
        wider |= parts_[a - 1].written;
        if (!wider.Within(after[k])) break;
        skipped = wider;
        --a;
      }
      if (a == k || parts_[k].start - parts_[a].start <= best.to - best.from) continue;
      const Part& resume = parts_[k];
      best = SkipRange{parts_[a].start,
                       resume.start,
                       resume.row,
                       resume.column,
                       penLog_.substr(resume.penFrom, resume.penTo - resume.penFrom),
                       resume.cursorVisible,
                       resume.lastGlyph};
    }
    return best;
  }

 private:
  void Home(size_t start) {
    // Begun in an earlier write: no place to cut. After a change of mode: no model.
    if (start == ConsoleStreamTokenizer::kBefore || frozen_) {
      Stop();
      return;
    }
    if (!known_) {  // the first part: what it skips starts here
      penFrom_ = penLog_.size();
      cursorVisible_.reset();
      lastGlyph_.reset();
    }
    known_ = true;
    row_ = 0;
    column_ = 0;
    phantom_ = false;
    StartPart(start, true);
  }

  void StartPart(size_t start, bool home) {
    if (parts_.size() == kMaxParts) {
      // Pairwise into one: the first's start and state, both parts' cells.
      for (size_t i = 0; i + 1 < parts_.size(); i += 2) {
        parts_[i].written |= parts_[i + 1].written;
        parts_[i].home = parts_[i].home || parts_[i + 1].home;
        if (i / 2 != i) parts_[i / 2] = std::move(parts_[i]);
      }
      parts_.resize(parts_.size() / 2);
    }
    parts_.push_back(Part{start, row_, column_, home, Cells{}, penFrom_, penLog_.size(),
                          cursorVisible_, lastGlyph_});
  }

  // Everything before this point stays drawn: the parts so far are forgotten.
  void Stop() {
    known_ = false;
    parts_.clear();
    penLog_.clear();
    penFrom_ = 0;
  }

  void Mark(int row, int column, int count) {
    if (!parts_.empty()) parts_.back().written.SetRange(row * kScreenColumns + column, count);
  }

  void MoveTo(int row, int column) {
    if (row != row_ || column != column_) phantom_ = false;
    row_ = row;
    column_ = column;
  }

  // libvterm's line feed: it scrolls at the bottom of the scrolling region (which ends the
  // model), moves down elsewhere, and does nothing on the screen's last row below the region.
  bool LineFeed() {
    if (row_ == regionBottom_) {
      Stop();
      return false;
    }
    if (row_ < kScreenRows - 1) ++row_;
    return true;
  }

  const ConsoleStreamTokenizer& tokenizer_;
  int regionBottom_;
  int windowBottom_;
  bool known_ = false;
  bool frozen_ = false;
  int row_ = 0;
  int column_ = 0;
  bool phantom_ = false;
  std::vector<Part> parts_;
  // Since the first part began.
  std::string penLog_;  // every colour sequence of the stretch
  size_t penFrom_ = 0;  // where the last reset of the pen is in it
  std::optional<bool> cursorVisible_;
  std::optional<uint8_t> lastGlyph_;
};

}  // namespace

// Both models in one pass through the bytes: drawn over in place, and scrolled away.
struct SkipPlan::Models {
  Models(const ConsoleStreamTokenizer& feedTokenizer, int windowTop, int windowBottom, int row,
         int column)
      : tokenizer(feedTokenizer),
        drawnOver(tokenizer, windowTop, windowBottom, row, column),
        scrolled(tokenizer, windowTop, windowBottom, row, column) {}
  void Text(std::string_view run) {
    drawnOver.Text(run);
    scrolled.Text(run);
  }
  void Control(uint8_t byte, bool inSequence) {
    drawnOver.Control(byte, inSequence);
    scrolled.Control(byte, inSequence);
  }
  void Sequence(const ConsoleSequence& sequence) {
    drawnOver.Sequence(sequence);
    scrolled.Sequence(sequence);
  }

  ConsoleStreamTokenizer tokenizer;  // the feed's, copied so the stream state carries over
  Planner drawnOver;
  ScrollPlanner scrolled;
};

SkipPlan::SkipPlan(const ConsoleStreamTokenizer& tokenizer, int windowTop, int windowBottom,
                   int cursorRow, int cursorColumn, bool defaultModes) {
  if (defaultModes) {
    models_ = std::make_unique<Models>(tokenizer, windowTop, windowBottom, cursorRow, cursorColumn);
  }
}

SkipPlan::~SkipPlan() = default;

void SkipPlan::Extend(std::string_view bytes) {
  if (bytes.size() <= planned_) return;
  if (models_) models_->tokenizer.Run(bytes, *models_, planned_);
  planned_ = bytes.size();
}

SkipRange SkipPlan::Result() {
  if (!models_) return {};
  SkipRange inPlace = models_->drawnOver.Result();
  SkipRange scrolledAway = models_->scrolled.Result();
  return scrolledAway.to - scrolledAway.from > inPlace.to - inPlace.from ? scrolledAway : inPlace;
}

SkipRange PlanSkip(ConsoleStreamTokenizer tokenizer, std::string_view bytes, int windowTop,
                   int windowBottom, int cursorRow, int cursorColumn, bool defaultModes) {
  SkipPlan plan(tokenizer, windowTop, windowBottom, cursorRow, cursorColumn, defaultModes);
  plan.Extend(bytes);
  return plan.Result();
}

}  // namespace platform
