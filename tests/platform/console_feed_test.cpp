// The console feed: what it keeps from libvterm 0.1.4 (control sequences of more than 16
// parameters, overlong ones, a repeat before anything was printed, strings), and a headless
// console that defers its work giving every reader the same cells as one that does not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/console/console_feed_guard.h"
#include "platform/console/console_sequence.h"
#include "platform/console/console_skip_planner.h"
#include "platform/console/local_console.h"

namespace platform {
namespace {

std::string Padded(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

std::string Parameters(int count) {
  return std::string(static_cast<size_t>(count - 1), ';');
}

struct GuardCase {
  const char* name;
  std::string sequence;
  ControlSequenceVerdict verdict;
  int repeatCount;
};

// What the feed and both planners read of a sequence, decoded once.
TEST(ConsoleSequenceDecoding, GivesEveryReaderWhatItActsOn) {
  struct Case {
    const char* bytes;
    ModelledSequence modelled;
    bool numeric;
    std::vector<int> numbers;
    std::optional<bool> cursorVisible;
    bool changesMode;
    bool clearsScreen;
  };
  const Case cases[] = {
      {"\x1b[1;37;44m", ModelledSequence::kControlSequence, true, {1, 37, 44}, {}, false, false},
      {"\x1b[m", ModelledSequence::kControlSequence, true, {0}, {}, false, false},
      {"\x1b[;5H", ModelledSequence::kControlSequence, true, {0, 5}, {}, false, false},
      {"\x1b[99999999C", ModelledSequence::kControlSequence, true, {10000}, {}, false, false},
      {"\x1b[2J", ModelledSequence::kControlSequence, true, {2}, {}, false, true},
      {"\x1b[?25l", ModelledSequence::kControlSequence, false, {}, false, false, false},
      {"\x1b[?25h", ModelledSequence::kControlSequence, false, {}, true, false, false},
      {"\x1b[?7h", ModelledSequence::kControlSequence, false, {}, {}, false, false},
      {"\x1b[?7l", ModelledSequence::kControlSequence, false, {}, {}, true, false},
      {"\x1b[4h", ModelledSequence::kControlSequence, true, {4}, {}, true, false},
      {"\x1b[1:2m", ModelledSequence::kControlSequence, false, {}, {}, false, false},
      {"\x1b[1 q", ModelledSequence::kControlSequence, false, {}, {}, false, false},
      {"\x1b[;;;;;;;;;;;;;;;;m", ModelledSequence::kNoEffect, false, {}, {}, false, false},
      {"\x1b[1;2b", ModelledSequence::kNoEffect, false, {}, {}, false, false},
      {"\x1b"
       "7",
       ModelledSequence::kUnknown,
       false,
       {},
       {},
       false,
       false},
      {"\x1b"
       "c",
       ModelledSequence::kNoEffect,
       false,
       {},
       {},
       false,
       false},
      {"\x1b(B", ModelledSequence::kNoEffect, false, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    const ConsoleSequence decoded = DecodeSequence(c.bytes, false);
    EXPECT_EQ(decoded.modelled, c.modelled) << c.bytes + 1;
    EXPECT_EQ(decoded.cursorVisible, c.cursorVisible) << c.bytes + 1;
    EXPECT_EQ(decoded.changesMode, c.changesMode) << c.bytes + 1;
    EXPECT_EQ(decoded.clearsScreen, c.clearsScreen) << c.bytes + 1;
    if (c.modelled == ModelledSequence::kNoEffect) continue;
    EXPECT_EQ(decoded.numeric, c.numeric) << c.bytes + 1;
    if (!c.numeric) continue;
    std::vector<int> numbers;
    for (size_t i = 0; i < decoded.numberCount; ++i) numbers.push_back(decoded.Number(i));
    EXPECT_EQ(numbers, c.numbers) << c.bytes + 1;
  }
  EXPECT_EQ(DecodeSequence("\x1b[1m", true).modelled, ModelledSequence::kNoEffect)
      << "a sequence cut at the bound";
  EXPECT_TRUE(DecodeSequence("\x1b"
                             "D",
                             false)
                  .escapePasses);
  EXPECT_FALSE(DecodeSequence("\x1b(B", false).escapePasses);
}

TEST(ConsoleFeedGuard, JudgesWholeControlSequences) {
  const std::vector<GuardCase> cases = {
      {"plain colour", "\x1b[0;1;33m", ControlSequenceVerdict::kPass, 0},
      {"sixteen parameters", "\x1b[" + Parameters(16) + "m", ControlSequenceVerdict::kPass, 0},
      {"seventeen parameters", "\x1b[" + Parameters(17) + "m", ControlSequenceVerdict::kDrop, 0},
      {"thirty parameters", "\x1b[" + std::string(30, ';') + "m", ControlSequenceVerdict::kDrop, 0},
      {"colons count as well", "\x1b[" + std::string(16, ':') + "m", ControlSequenceVerdict::kDrop,
       0},
      {"private, too many", "\x1b[?" + Parameters(20) + "h", ControlSequenceVerdict::kDrop, 0},
      {"longer than the bound", "\x1b[" + std::string(70, '1') + "C", ControlSequenceVerdict::kDrop,
       0},
      {"repeat", "\x1b[5b", ControlSequenceVerdict::kRepeat, 5},
      {"repeat without count", "\x1b[b", ControlSequenceVerdict::kRepeat, 1},
      {"repeat of zero", "\x1b[0b", ControlSequenceVerdict::kRepeat, 1},
      {"huge repeat is bounded", "\x1b[99999999999b", ControlSequenceVerdict::kRepeat, 2000},
      {"repeat with two parameters", "\x1b[1;2b", ControlSequenceVerdict::kDrop, 0},
      {"private repeat", "\x1b[?5b", ControlSequenceVerdict::kDrop, 0},
  };
  for (const GuardCase& c : cases) {
    const ControlSequenceCheck check = CheckControlSequence(c.sequence, false);
    EXPECT_EQ(check.verdict, c.verdict) << c.name;
    if (c.verdict == ControlSequenceVerdict::kRepeat) {
      EXPECT_EQ(check.repeatCount, c.repeatCount) << c.name;
    }
  }
  EXPECT_EQ(CheckControlSequence("\x1b[1m", true).verdict, ControlSequenceVerdict::kDrop)
      << "a sequence cut at the bound";
}

// What reaches the screen around a sequence the feed must not hand on.
struct ScreenCase {
  const char* name;
  std::string bytes;
  std::string row1;
  uint8_t attributeAt1 = 0x07;
};

TEST(ConsoleFeed, DropsWhatLibvtermCannotTakeAndCarriesOutTheRepeat) {
  const std::vector<ScreenCase> cases = {
      {"thirty parameters in a name", "EVIL\x1b[" + std::string(30, ';') + "m!", "EVIL!"},
      {"the same, upper case", "EVIL\x1b[" + std::string(30, ';') + "M!", "EVIL!"},
      {"sixteen still act", "\x1b[" + Parameters(15) + ";31mR", "R", 0x04},
      {"overlong", "A\x1b[" + std::string(200, '1') + "CB", "AB"},
      {"cut between writes", "A\x1b[" + std::string(40, ';') + "mB", "AB"},
      {"repeat before anything", "\x1b[5bX", "X"},
      {"repeat of the last character", "ab\x1b[3bc", "abbbbc"},
      {"intermediates before a bracket", "a\x1b [5bX\x1b(0q", "a5bXq"},
      {"a title string is no text", "A\x1b]0;title\aB\x1bPq#0;1\x1b\\C", "ABC"},
  };
  for (const ScreenCase& c : cases) {
    LocalConsole console;
    if (std::string_view(c.name) == "cut between writes") {
      for (char byte : c.bytes) console.WriteConsole(std::string_view(&byte, 1));
    } else {
      console.WriteConsole(c.bytes);
    }
    EXPECT_EQ(console.RowText(1), Padded(c.row1)) << c.name;
    EXPECT_EQ(console.CellAt(1, 1).attribute, c.attributeAt1) << c.name;
  }
}

// A sequence whole in one write is read in one go, one cut between writes byte by byte: both
// keep the same bound, and what one reads of the numbers the other reads too.
TEST(ConsoleFeed, ASequenceActsTheSameWholeOrCutIntoBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    uint8_t attributeOfR;
  };
  // ESC [ 0...031 m: red, as long as the sequence is at most 64 bytes.
  auto red = [](size_t bytes) { return "\x1b[" + std::string(bytes - 5, '0') + "31mR"; };
  const std::vector<Case> cases = {
      {"63 bytes", red(63), 0x04},
      {"64 bytes, the longest kept", red(64), 0x04},
      {"65 bytes, dropped", red(65), 0x07},
      {"sixteen parameters", "\x1b[" + Parameters(15) + ";31mR", 0x04},
      {"seventeen, dropped", "\x1b[" + Parameters(16) + ";31mR", 0x07},
      {"a huge number is capped", "\x1b[99999999999;31mR", 0x04},
      {"a line feed inside acts, the sequence goes on", "\x1b[3\n1mR", 0x04},
  };
  for (const Case& c : cases) {
    LocalConsole whole;
    whole.WriteConsole(c.bytes);
    LocalConsole bytewise;
    for (char byte : c.bytes) bytewise.WriteConsole(std::string_view(&byte, 1));
    EXPECT_EQ(whole.ReadScreen(), bytewise.ReadScreen()) << c.name;
    EXPECT_EQ(whole.CursorRow(), bytewise.CursorRow()) << c.name;
    EXPECT_EQ(whole.CursorColumn(), bytewise.CursorColumn()) << c.name;
    EXPECT_EQ(whole.CellAt(whole.CursorRow(), whole.CursorColumn() - 1).attribute, c.attributeOfR)
        << c.name;
  }
}

TEST(ConsoleFeed, ARepeatWrapsAsTheCharactersWouldHave) {
  LocalConsole console;
  console.WriteConsole(std::string(78, '-') + "\x1b[9bZ");
  EXPECT_EQ(console.RowText(1), std::string(80, '-'));
  EXPECT_EQ(console.RowText(2), Padded("-------Z"));
}

// The same bytes, written at once into a headless console (which defers and skips what a
// later clear makes moot) and a byte at a time with a reader after each: the same screen.
struct DeferCase {
  const char* name;
  std::string bytes;
  // What the console shows before: by default a full row, with the wrap pending.
  std::string before = std::string(80, '.');
};

std::string Repeated(const std::string& piece, size_t atLeast) {
  std::string bytes;
  while (bytes.size() < atLeast) bytes += piece;
  return bytes;
}

TEST(ConsoleFeed, DeferredWorkGivesEveryReaderTheSameScreen) {
  const std::string screen =
      "\x1b[2J\x1b[1;33;44mTitle\r\n\x1b[0;32mline two\x1b[K\r\n\x1b[5;10Hplaced\x1b[0m";
  const std::vector<DeferCase> cases = {
      {"text then a clear", "old text\r\nmore\x1b[2Jnew"},
      {"the pen before a clear colours it", "x\x1b[1;37;41mred\x1b[2J\x1b[5Cy"},
      {"a reset pen forgets the earlier colours", "\x1b[1;35m\x1b[0;36mq\x1b[2Jz"},
      {"a saved position survives the clear", "\x1b[3;7Habc\x1b[s\x1b[2Jdef\x1b[uX"},
      {"a repeat after the clear repeats a skipped character", "abc\x1b[2J\x1b[4b"},
      {"the cursor hidden before the clear", "a\x1b[?25l\x1b[2Jb"},
      {"many screens, more than the console defers", Repeated(screen, 200 * 1024)},
      {"many screens without a clear",
       Repeated("\x1b[H\x1b[0;1;36mrow one\r\n\x1b[0mrow two\r\n", 100 * 1024)},
      {"long text that scrolls", Repeated("The quick brown fox\r\n", 80 * 1024)},
      {"lines of a list", Repeated("VORDIX JOHN DOE             /TALVERN\r\n", 70 * 1024)},
      {"lines written over in place", Repeated("long line of text\rshort\r\n\x1b[A", 1000)},
      {"colours on every line",
       Repeated("\x1b[0;1;3" + std::string(1, '1') + "mx\x1b[44m \r\n", 9000)},
      {"a home with too many parameters is no home",
       Repeated("xy\x1b[" + std::string(17, ';') + "fa\r\n", 3000)},
      {"a carriage return inside a home sequence", Repeated("abc\x1b[\rHdef\r\n", 3000)},
      {"a wrap at the last column", Repeated(std::string(80, '#') + "ab\r", 2000)},
      // Lines that scroll the window, from a cursor the console knows.
      {"colours before the first return",
       "\x1b[0;35m\x1b[?25l\r\n" + Repeated("list\r\n", 70 * 1024)},
      {"a list from a carriage return",
       "\r\n" + Repeated("CALLER NUMBER 1    /TALVERN\r\n", 70 * 1024)},
      {"a list from the middle of a line", Repeated("caller\r\n", 70 * 1024), "\x1b[25;10Hstart "},
      {"a list after a clear", "\x1b[2J" + Repeated("next caller in line\r\n", 66 * 1024), ""},
      {"lines of 80 characters", "\r" + Repeated(std::string(80, '=') + "\r\n", 70 * 1024)},
      {"lines of 80 characters without a return",
       "\r" + Repeated(std::string(80, '+') + "\n", 70 * 1024)},
      {"lines longer than a row", "\r" + Repeated(std::string(100, '~') + "\r\n", 70 * 1024)},
      {"line feeds alone", "\rtext" + Repeated("\n", 70 * 1024) + "end"},
      {"colours mid-list",
       "\r" + Repeated("\x1b[1;33;44mhot\x1b[0;36m cold\r\n\x1b[41mred ground\r\n", 70 * 1024)},
      {"a coloured ground at the end", "\r" + Repeated("line\r\n", 70 * 1024) + "\x1b[45m\r\n\r\n"},
      {"a colour that piles up", "\r" + Repeated("\x1b[1mbright\r\n", 70 * 1024)},
      {"a hidden cursor and a repeat",
       "\r\x1b[?25l" + Repeated("ab\x1b[3b\r\n", 70 * 1024) + "\x1b[5b"},
      {"moves and erasing",
       "\r" + Repeated("abc\x1b[2Dxy\x1b[K\x1b[1A\x1b[1B\x1b[3C!\r\n", 70 * 1024)},
      {"placed at the bottom each line", Repeated("\x1b[25;1Hrow\r\n", 70 * 1024)},
      {"a saved position in the list", "\r\x1b[s" + Repeated("line\r\n", 70 * 1024) + "\x1b[uX"},
      {"a tab in the list", "\r" + Repeated("a\tb\r\n", 70 * 1024)},
      {"a placing on the pending wrap",
       Repeated("\x1b[H\x1b[2;1Hq\x1b[H" + std::string(80, 'a') + "\x1b[1;80HX", 70 * 1024)},
      {"a list placed on the pending wrap",
       "\x1b[25;1H" + Repeated(std::string(80, 'z') + "\x1b[25;80H!\r\n", 70 * 1024)},
      {"a list moved on the pending wrap",
       "\x1b[25;1H" + Repeated(std::string(80, 'z') + "\x1b[C!\r\n", 70 * 1024)},
      // The models know the default modes only.
      {"wrapping off before a list", "\r" + Repeated(std::string(100, 'w') + "\r\n", 70 * 1024),
       "\x1b[?7l"},
      {"wrapping off and on again", "\r" + Repeated(std::string(100, 'w') + "\r\n", 70 * 1024),
       "\x1b[?7l\x1b[?7h"},
      {"wrapping off in the stretch",
       "\x1b[?7l\x1b[H" + Repeated(std::string(100, 'w') + "\r\n", 70 * 1024)},
      {"new line mode before line feeds", "\r" + Repeated("abc\n", 70 * 1024), "\x1b[20h"},
      {"wrapping off under screens drawn over",
       Repeated("\x1b[H\x1b[2;1HA\x1b[H" + std::string(160, 'B'), 70 * 1024), "\x1b[?7l"},
      {"wrapping off in the stretch under screens drawn over",
       "\x1b[?7l" + Repeated("\x1b[H\x1b[2;1HA\x1b[H" + std::string(160, 'B'), 70 * 1024)},
  };
  // The deferred console gets the bytes in one write; or in pieces with the line's waits
  // between, in which it plans and draws a step at a time, with its sizes or with small ones
  // (so the stretches end in every kind of place).
  struct Way {
    const char* name;
    size_t piece;
    std::optional<DeferredDrawing> sizes;
  };
  const std::vector<Way> ways = {
      {"one write", 0, std::nullopt},
      {"pieces and waits", 16 * 1024, std::nullopt},
      {"small stretches", 700, DeferredDrawing{4096, 256, 2048, 1024}},
      {"tiny stretches", 61, DeferredDrawing{1024, 16, 300, 200}},
  };
  for (int bottom : {23, 25})
    for (const DeferCase& c : cases) {
      // What drawing every byte gives, the same for every way: the screen, and the screen once
      // more is drawn after it (with the same console pen and the same wrap).
      LocalConsole stepwise;
      stepwise.SetTextWindow(1, bottom);
      stepwise.WriteConsole(c.before);
      for (char byte : c.bytes) {
        stepwise.WriteConsole(std::string_view(&byte, 1));
        (void)stepwise.CursorRow();
      }
      const ScreenImage screen = stepwise.ReadScreen();
      const int row = stepwise.CursorRow();
      const int column = stepwise.CursorColumn();
      const bool cursorVisible = stepwise.CursorVisible();
      stepwise.WriteConsole("after");
      const ScreenImage screenAfter = stepwise.ReadScreen();
      for (const Way& way : ways) {
        LocalConsole deferred;
        if (way.sizes) deferred.SetDeferredDrawing(*way.sizes);
        deferred.SetTextWindow(1, bottom);
        deferred.WriteConsole(c.before);
        (void)deferred.CursorRow();
        if (way.piece == 0) {
          deferred.WriteConsole(c.bytes);
        } else {
          for (size_t at = 0; at < c.bytes.size(); at += way.piece) {
            deferred.WriteConsole(std::string_view(c.bytes).substr(at, way.piece));
            while (deferred.DrawDueBytes()) {
            }
          }
        }
        const std::string where =
            std::string(c.name) + ", window 1-" + std::to_string(bottom) + ", " + way.name;
        EXPECT_EQ(deferred.ReadScreen(), screen) << where;
        EXPECT_EQ(deferred.CursorRow(), row) << where;
        EXPECT_EQ(deferred.CursorColumn(), column) << where;
        EXPECT_EQ(deferred.CursorVisible(), cursorVisible) << where;
        deferred.WriteConsole("after");
        EXPECT_EQ(deferred.ReadScreen(), screenAfter) << where;
      }
    }
}

// A list that scrolls the window exactly as often as it is high, and once less, in one deferred
// write (which a reader then settles): drawing it every byte gives the same screen.
TEST(ConsoleFeed, AListThatScrollsAboutAWindowHigh) {
  for (int bottom : {23, 25})
    for (int scrolls : {kScreenRows - 1, kScreenRows, kScreenRows + 1}) {
      std::string bytes = "\x1b[2J\x1b[1;37;44mhead\r\n\x1b[0;32m";
      // Down to the last row, then as many lines as scrolls.
      for (int n = 0; n < kScreenRows - 2 + scrolls; ++n) {
        bytes += "line " + std::to_string(n) + (n % 3 == 0 ? "\x1b[43m" : "") + "\r\n";
      }
      bytes += "\x1b[0mlast";
      LocalConsole deferred;
      LocalConsole stepwise;
      deferred.SetTextWindow(1, bottom);
      stepwise.SetTextWindow(1, bottom);
      deferred.WriteConsole(bytes);
      for (char byte : bytes) {
        stepwise.WriteConsole(std::string_view(&byte, 1));
        (void)stepwise.CursorRow();
      }
      EXPECT_EQ(deferred.ReadScreen(), stepwise.ReadScreen())
          << scrolls << " scrolls, window 1-" << bottom;
      EXPECT_EQ(deferred.CursorRow(), stepwise.CursorRow());
      EXPECT_EQ(deferred.CursorColumn(), stepwise.CursorColumn());
    }
}

// The screens above are the same whether or not anything is skipped; here the cut itself: after
// the last line feed that a whole window's worth of scrolls still follows.
TEST(ConsoleSkipPlanner, CutsALineListAWindowBeforeItsEnd) {
  struct CutCase {
    const char* name;
    int lines;
    bool defaultModes;
    size_t to;  // 0: nothing skipped
  };
  const std::string line = "\x1b[0;32mcaller\r\n";
  const std::vector<CutCase> cases = {
      {"a hundred lines", 100, true, (100 - kScreenRows) * line.size()},
      {"a window's worth", kScreenRows, true, 0},
      {"one more", kScreenRows + 1, true, line.size()},
      {"a mode changed before", 100, false, 0},
  };
  for (const CutCase& c : cases) {
    std::string bytes;
    for (int n = 0; n < c.lines; ++n) bytes += line;
    // From the last row, so every line feed scrolls.
    const SkipRange skip = PlanSkip(ConsoleStreamTokenizer{}, bytes, 1, kScreenRows,
                                    kScreenRows - 1, 0, c.defaultModes);
    EXPECT_EQ(skip.Empty() ? 0 : skip.to, c.to) << c.name;
    if (skip.Empty()) continue;
    EXPECT_EQ(skip.from, 0u) << c.name;
    EXPECT_EQ(skip.row, kScreenRows - 1) << c.name;
    EXPECT_EQ(skip.column, 0) << c.name;
    EXPECT_EQ(skip.pen, "\x1b[0;32m") << c.name;
    EXPECT_EQ(skip.lastGlyph, std::optional<uint8_t>('r')) << c.name;
  }
}

}  // namespace
}  // namespace platform
