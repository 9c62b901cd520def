// What goes into libvterm: the console device's stream, BASIC PRINT and the BIOS glyph writes.
// Everything from outside passes the feed guard (console_feed_guard.h) on its way in.
#include <algorithm>
#include <string>

#include "platform/console/console_sequence.h"
#include "platform/console/cp437.h"
#include "platform/console/local_console_impl.h"
#include "platform/console/terminal_escapes.h"

namespace platform {

std::string CursorTo(int row0, int column0) {
  return CursorPosition(row0 + 1, column0 + 1);
}

// Characters at the cursor as glyphs. With `wrap` the cursor goes on to the next row as soon
// as the last column is written, as the BIOS teletype did; without it the wrap waits for the
// next character, as the caller's terminal does (and libvterm does by itself), so a full row
// and a line end never leave a blank row and a repainted screen looks as it was saved.
void LocalConsole::Impl::PutGlyphs(std::string_view cp437, bool wrap) {
  if (cp437.empty()) return;
  lastGlyph = static_cast<uint8_t>(cp437.back());
  std::string utf8;
  if (!wrap) {
    AppendCp437Glyphs(utf8, cp437);
    Feed(utf8);
    return;
  }
  size_t next = 0;
  while (next < cp437.size()) {
    const size_t room = static_cast<size_t>(kScreenColumns - Cursor().col);
    const size_t count = std::min(room, cp437.size() - next);
    utf8.clear();
    AppendCp437Glyphs(utf8, cp437.substr(next, count));
    Feed(utf8);
    next += count;
    if (count == room) Feed("\r\n");
  }
}

// BASIC PRINT: CR, LF, BEL and BS act, TAB fills to the next multiple of 8, the rest are glyphs.
void LocalConsole::Impl::PutPrinted(std::string_view text) {
  size_t start = 0;
  auto flush = [&](size_t end) {
    if (end > start) PutGlyphs(text.substr(start, end - start), false);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n' && c != '\a' && c != '\b' && c != '\t') continue;
    flush(i);
    start = i + 1;
    if (c == '\t') {
      // At most a row end and a tab stop away; with wrapping turned off (a program's ESC[?7l)
      // the cursor stays in the last column and never reaches one.
      for (int spaces = 1; spaces <= 16; ++spaces) {
        PutGlyphs(" ", false);
        if (Cursor().col % 8 == 0) break;
      }
    } else {
      Feed(std::string_view(&c, 1));
    }
  }
  flush(text.size());
}

// The console device's stream as libvterm gets it: text runs become UTF-8 in one buffer,
// which goes to libvterm whole whenever the cursor must be known, and the sequences the DOS
// driver read otherwise are carried out here.
class LocalConsole::Impl::DeviceFeed {
 public:
  explicit DeviceFeed(LocalConsole::Impl& console) : console_(console), out_(console.feedBuffer) {
    out_.clear();
  }
  ~DeviceFeed() { Flush(); }
  DeviceFeed(const DeviceFeed&) = delete;
  DeviceFeed& operator=(const DeviceFeed&) = delete;

  void Text(std::string_view run) {
    console_.lastGlyph = static_cast<uint8_t>(run.back());
    AppendCp437Glyphs(out_, run);
  }

  void Control(uint8_t byte, bool inSequence) {
    if (byte == '\n' && !inSequence && console_.windowBottom < kScreenRows) {
      // The console driver knew nothing of the text window: a line feed on its last row goes
      // on to the status rows rather than scrolling the window.
      Flush();
      const VTermPos cursor = console_.Cursor();
      if (cursor.row == console_.windowBottom - 1) {
        console_.Feed(CursorTo(cursor.row + 1, cursor.col));
        return;
      }
    }
    out_ += static_cast<char>(byte);
  }

  void Sequence(const ConsoleSequence& sequence) {
    if (sequence.truncated) return;  // overlong: dropped whole
    if (!sequence.control) {
      // ESC c would reset the text window the door keeps; the DOS driver had no such thing.
      if (sequence.final != 'c' && sequence.escapePasses) out_ += sequence.bytes;
      return;
    }
    if (sequence.check.verdict == ControlSequenceVerdict::kDrop) return;
    if (sequence.check.verdict == ControlSequenceVerdict::kRepeat) {
      Repeat(sequence.check.repeatCount);
      return;
    }
    Finish(sequence);
  }

  // What a skipped stretch leaves behind.
  void Skipped(const SkipRange& skip) {
    out_ += CursorTo(skip.row, skip.column);
    out_ += skip.pen;
    if (skip.cursorVisible) out_ += *skip.cursorVisible ? kShowCursor : kHideCursor;
    if (skip.lastGlyph) console_.lastGlyph = skip.lastGlyph;
  }

 private:
  void Flush() {
    if (!out_.empty()) console_.Feed(out_);
    out_.clear();
  }

  // CSI b: the last character again, as if it had been sent that often (so it wraps as text).
  void Repeat(int count) {
    if (!console_.lastGlyph) return;  // nothing printed yet: nothing to repeat
    AppendCp437Glyphs(
        out_, std::string(static_cast<size_t>(count), static_cast<char>(*console_.lastGlyph)));
  }

  void Finish(const ConsoleSequence& decoded) {
    const std::string_view sequence = decoded.bytes;
    const char final = decoded.final;
    const std::string_view parameters = decoded.parameters;
    if (final == 's' && parameters.empty()) {
      Flush();
      console_.savedCursor = console_.Cursor();  // the DOS driver's save cursor position
    } else if (final == 'u' && parameters.empty()) {
      out_ += CursorTo(console_.savedCursor.row, console_.savedCursor.col);
    } else if (final == 'r') {
      // Scroll margins belong to the text window the door keeps.
    } else if (decoded.clearsScreen) {
      out_ += sequence;
      out_ += kCursorHome;  // the DOS driver homed the cursor after clearing the screen
    } else {
      console_.modes.Apply(sequence);
      out_ += sequence;
    }
  }

  LocalConsole::Impl& console_;
  std::string& out_;
};

void LocalConsole::Impl::StartPlan() {
  const VTermPos cursor = Cursor();
  plan.emplace(tokenizer, windowTop, windowBottom, cursor.row, cursor.col, modes.Default());
}

// The first `planned` bytes waiting, drawn as the plan found them: what lies before its skip,
// the state the skip leaves, then what comes after it, unless that may wait (`mayCarry`, and
// short) for the next plan. How many of the bytes are done.
size_t LocalConsole::Impl::DrawPlanned(size_t planned, bool mayCarry) {
  const SkipRange skip = plan->Result();
  plan.reset();
  const std::string_view bytes = std::string_view(pending).substr(0, planned);
  DeviceFeed feed(*this);
  if (skip.Empty()) {
    tokenizer.Run(bytes, feed);
    return bytes.size();
  }
  tokenizer.Run(bytes.substr(0, skip.from), feed);
  feed.Skipped(skip);
  tokenizer.Reset();
  const size_t rest = bytes.size() - skip.to;
  if (mayCarry && rest <= deferral.longestCarry && rest <= bytes.size() / 2) return skip.to;
  tokenizer.Run(bytes.substr(skip.to), feed);
  return bytes.size();
}

// While nobody looks, bytes wait (DeferredDrawing); what later bytes of the same stretch draw
// over or scroll away is then never drawn (console_skip_planner.h). Whoever looks (a paint, a
// reader of cells, any other change) settles first.
void LocalConsole::Impl::WriteDevice(std::string_view bytes) {
  // A watcher reads the screen at its next paint point, which settles what waits here.
  if (watcher != nullptr && !bytes.empty()) watcher->ScreenChanged();
  pending.append(bytes);
  if (pending.size() >= deferral.boundBytes) SettleToCut();
}

bool LocalConsole::Impl::DrawDueBytes() {
  if (pending.empty()) return false;
  if (!plan) StartPlan();
  const size_t planned = plan->Planned();
  if (planned >= deferral.stretchBytes) {
    pending.erase(0, DrawPlanned(planned, true));
    return true;
  }
  if (pending.size() == planned) return false;
  // At most a step or two, to the end of a line where one is near: the next step then starts
  // in text.
  size_t end = pending.size();
  if (end - planned > deferral.stepBytes) {
    const size_t feed = pending.find('\n', planned + deferral.stepBytes);
    end = std::min(feed == std::string::npos ? end : feed + 1, planned + 2 * deferral.stepBytes);
  }
  plan->Extend(std::string_view(pending).substr(0, end));
  return true;
}

// Where a settle that nobody asked for may stop: after the last line feed outside an escape
// sequence, so the planners of the next settle start on a line of their own, in text; else
// before a sequence left open at the end. The rest waits for the next settle.
size_t LocalConsole::Impl::PendingCut() const {
  const std::string_view bytes = pending;
  // A sequence is open at `at` when an ESC before it has no final byte between.
  auto insideSequence = [&](size_t at) {
    const size_t from = at > kMaxControlSequenceBytes ? at - kMaxControlSequenceBytes : 0;
    const size_t escape = bytes.rfind('\x1b', at == 0 ? 0 : at - 1);
    if (escape == std::string_view::npos || escape < from || escape >= at) return false;
    if (escape + 1 >= at) return true;
    if (bytes[escape + 1] != '[') return escape + 2 > at;
    for (size_t i = escape + 2; i < at; ++i) {
      const auto byte = static_cast<uint8_t>(bytes[i]);
      if (byte >= 0x40 && byte <= 0x7E) return false;
    }
    return true;
  };
  for (size_t feed = bytes.rfind('\n'); feed != std::string_view::npos && feed >= bytes.size() / 2;
       feed = feed == 0 ? std::string_view::npos : bytes.rfind('\n', feed - 1)) {
    if (!insideSequence(feed)) return feed + 1;
  }
  const size_t escape = bytes.rfind('\x1b');
  if (escape != std::string_view::npos && escape >= bytes.size() / 2 &&
      insideSequence(bytes.size())) {
    return escape;
  }
  return bytes.size();
}

void LocalConsole::Impl::SettleToCut() {
  const size_t cut = PendingCut();
  if (plan && plan->Planned() > cut) plan.reset();
  if (!plan) StartPlan();
  plan->Extend(std::string_view(pending).substr(0, cut));
  pending.erase(0, DrawPlanned(cut, true));
}

void LocalConsole::Impl::SettlePending() {
  if (!plan) StartPlan();
  plan->Extend(pending);
  DrawPlanned(pending.size(), false);
  pending.clear();
  if (pending.capacity() > 2 * deferral.boundBytes) pending.shrink_to_fit();
}

}  // namespace platform
