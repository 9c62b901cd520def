#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/console/console_feed_guard.h"

namespace platform {

// What a byte is to the console stream, looked up in one table: the tokenizer, the decoder
// and whoever scans the stream read bytes by it.
enum class ConsoleByte : uint8_t {
  kControl,       // 0x00-0x1F and 0x7F but ESC
  kEscape,        // 0x1B
  kIntermediate,  // 0x20-0x2F (inside a sequence; text outside)
  kDigit,         // 0x30-0x39
  kColon,         // 0x3A, a sub-parameter separator
  kSemicolon,     // 0x3B, the parameter separator
  kLeader,        // 0x3C-0x3F: '<', '=', '>', '?' (private parameters)
  kFinal,         // 0x40-0x7E: ends a control sequence (text outside)
  kHigh,          // 0x80-0xFF: text, and breaks any sequence
};

inline constexpr std::array<ConsoleByte, 256> kConsoleBytes = [] {
  std::array<ConsoleByte, 256> table{};
  for (int b = 0; b < 256; ++b) {
    ConsoleByte kind = ConsoleByte::kHigh;
    if (b < 0x20 || b == 0x7F) {
      kind = ConsoleByte::kControl;
    } else if (b < 0x30) {
      kind = ConsoleByte::kIntermediate;
    } else if (b < 0x3A) {
      kind = ConsoleByte::kDigit;
    } else if (b == 0x3A) {
      kind = ConsoleByte::kColon;
    } else if (b == 0x3B) {
      kind = ConsoleByte::kSemicolon;
    } else if (b < 0x40) {
      kind = ConsoleByte::kLeader;
    } else if (b < 0x7F) {
      kind = ConsoleByte::kFinal;
    }
    table[static_cast<size_t>(b)] = kind;
  }
  table[0x1B] = ConsoleByte::kEscape;
  return table;
}();

inline ConsoleByte ClassOf(uint8_t byte) {
  return kConsoleBytes[byte];
}
// The bytes between "ESC [" and the final byte of a control sequence.
inline bool IsParameterByte(ConsoleByte kind) {
  return kind >= ConsoleByte::kIntermediate && kind <= ConsoleByte::kLeader;
}

// What a model of the screen that follows the feed (the skip planners) makes of a sequence:
// one the feed or its guard drops changes nothing; an escape sequence of one byte after ESC
// (index, save, reset) is one the models cannot follow; the rest are control sequences to
// look at (CSI b included, which the feed carries out itself).
enum class ModelledSequence { kNoEffect, kUnknown, kControlSequence };

// The parameter bytes of a control sequence (between "ESC [" and the final byte), read as
// they arrive, so the numbers are taken in the same pass that finds the sequence's end.
class ParameterReader {
 public:
  static constexpr size_t kMaxNumbers = kMaxControlSequenceParameters;

  void Take(char c, ConsoleByte kind) {
    any_ = true;
    switch (kind) {
      case ConsoleByte::kDigit:
        value_ = value_ * 10 + (c - '0');
        if (value_ > kMaxNumber) value_ = kMaxNumber;
        break;
      case ConsoleByte::kSemicolon:
        ++separators_;
        Keep();
        value_ = 0;
        break;
      case ConsoleByte::kColon:
        ++separators_;
        numeric_ = false;
        break;
      default:
        plain_ = false;
        numeric_ = false;
        break;
    }
  }
  // libvterm counts a parameter at every separator, ':' included, and one for the first.
  int Parameters() const { return any_ ? separators_ + 1 : 0; }
  bool Separated() const { return separators_ > 0; }
  // Digits and separators only: no leader, no intermediate.
  bool Plain() const { return plain_; }
  // Digits and ';' only.
  bool Numeric() const { return numeric_; }
  // The numbers, the last one (still being read) included; at most kMaxNumbers.
  size_t Count() const { return std::min(count_ + 1, kMaxNumbers); }
  int Number(size_t index) const { return index < count_ ? numbers_[index] : value_; }

 private:
  // A number of a parameter never needs to be larger for a screen.
  static constexpr int kMaxNumber = 10000;

  void Keep() {
    if (count_ < kMaxNumbers) numbers_[count_] = value_;
    ++count_;
  }

  bool any_ = false;
  bool plain_ = true;
  bool numeric_ = true;
  int separators_ = 0;
  int value_ = 0;
  size_t count_ = 0;
  std::array<int, kMaxNumbers> numbers_;
};

// One whole escape sequence of the console stream, decoded once (one pass over its bytes by
// the table above) for everything that acts on it: the feed, its guard and the skip planners.
struct ConsoleSequence {
  static constexpr size_t kMaxNumbers = kMaxControlSequenceParameters;

  std::string_view bytes;  // ESC ... final, as collected
  bool truncated = false;  // collecting stopped at kMaxControlSequenceBytes
  bool control = false;    // a control sequence: ESC [ parameters final
  char final = 0;
  std::string_view parameters;  // of a control sequence: between '[' and the final byte

  // What the guard makes of a control sequence; of an escape sequence, whether it passes.
  ControlSequenceCheck check;
  bool escapePasses = false;
  ModelledSequence modelled = ModelledSequence::kUnknown;

  // Parameters of digits and ';' only: their numbers (a missing one is 0; each at most
  // 10000), at least one. Kept for sequences the guard lets through (at most kMaxNumbers).
  bool numeric = false;
  size_t numberCount = 0;
  std::array<int, kMaxNumbers> numbers;  // the first numberCount of them

  // ESC[?25h and ESC[?25l: the cursor shown or hidden.
  std::optional<bool> cursorVisible;
  // ESC[...h or l of any mode but the cursor's and wrapping on (ESC[?7h), which the models
  // know as the default.
  bool changesMode = false;
  // ESC[2J: the screen cleared.
  bool clearsScreen = false;

  int Number(size_t index) const { return index < numberCount ? numbers[index] : 0; }
};

// `bytes` is a whole sequence from ESC to its final byte; `truncated` as the tokenizer says.
ConsoleSequence DecodeSequence(std::string_view bytes, bool truncated);
// The same, with the parameters of a control sequence already read (by the tokenizer).
ConsoleSequence DecodeSequence(std::string_view bytes, bool truncated,
                               const ParameterReader& parameters);

}  // namespace platform
