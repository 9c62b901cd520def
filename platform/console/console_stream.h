#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console_sequence.h"

namespace platform {

// Splits the byte stream of the console device into text runs, control codes and whole escape
// sequences, carrying a sequence cut between two writes over to the next. Strings (OSC, DCS,
// APC, PM, SOS) are swallowed: the PC screen has no use for them and libvterm never sees them.
//
// The sink is called with
//   Text(run)                    bytes 0x20-0x7E and 0x80-0xFF outside any sequence
//   Control(byte, inSequence)    0x00-0x1F and 0x7F, also those met inside a sequence
//   Sequence(sequence)           ESC ... final, whole, decoded once (ConsoleSequence)
// and each returns nothing. `offset` arguments are not needed by the sinks we have, so the
// tokenizer reports where it is through Position() instead.
class ConsoleStreamTokenizer {
 public:
  // Reads bytes[from, end): the bytes before `from` are the ones an earlier Run() read, there
  // only so that positions count from the same start.
  template <typename Sink>
  void Run(std::string_view bytes, Sink& sink, size_t from = 0);

  bool InText() const { return state_ == State::kText; }
  // Back to text, the partial sequence forgotten (as an ESC in the stream would do).
  void Reset() { state_ = State::kText; }
  // The offset in the bytes of the current Run() that the sink's event ends at.
  size_t Position() const { return position_; }
  // Where the sequence just reported began in the bytes of the current Run(); kBefore when
  // it began in an earlier one.
  static constexpr size_t kBefore = static_cast<size_t>(-1);
  size_t SequenceStart() const { return sequenceStart_; }

 private:
  enum class State {
    kText,
    kEscape,
    kEscapeIntermediate,
    kControlSequence,
    kString,
    kStringEscape
  };
  static constexpr uint8_t kEsc = 0x1B;

  void Start(size_t at) {
    sequenceStart_ = at;
    state_ = State::kEscape;
    sequence_.assign(1, static_cast<char>(kEsc));
    truncated_ = false;
    parameters_ = ParameterReader{};
  }

  // Nearly every control sequence lies whole within one write: read from its ESC at `at` to
  // its final byte in one go, the numbers with it. Where that ends, or 0 when the sequence
  // goes on past the bytes, holds anything but parameter bytes or is too long to be kept
  // (the byte-by-byte path then takes it).
  size_t WholeControlSequence(std::string_view bytes, size_t at) {
    if (at + 2 >= bytes.size() || bytes[at + 1] != '[') return 0;
    parameters_ = ParameterReader{};
    const size_t last = std::min(bytes.size(), at + kMaxControlSequenceBytes);
    for (size_t end = at + 2; end < last; ++end) {
      const ConsoleByte kind = ClassOf(static_cast<uint8_t>(bytes[end]));
      if (kind == ConsoleByte::kFinal) return end + 1;
      if (!IsParameterByte(kind)) return 0;
      parameters_.Take(bytes[end], kind);
    }
    return 0;
  }

  State state_ = State::kText;
  std::string sequence_;
  bool truncated_ = false;
  ParameterReader parameters_;  // of the control sequence being read
  size_t position_ = 0;
  size_t sequenceStart_ = kBefore;
};

template <typename Sink>
void ConsoleStreamTokenizer::Run(std::string_view bytes, Sink& sink, size_t from) {
  const size_t size = bytes.size();
  size_t i = from;
  while (i < size) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    const ConsoleByte kind = ClassOf(byte);
    const bool control = kind == ConsoleByte::kControl || kind == ConsoleByte::kEscape;
    switch (state_) {
      case State::kText:
        if (byte == kEsc) {
          const size_t end = WholeControlSequence(bytes, i);
          if (end != 0) {
            sequenceStart_ = i;
            position_ = end;
            sink.Sequence(DecodeSequence(bytes.substr(i, end - i), false, parameters_));
            i = end;
            continue;
          }
          Start(i);
          ++i;
        } else if (control) {
          position_ = ++i;
          sink.Control(byte, false);
        } else {
          size_t end = i + 1;
          while (end < size) {
            const ConsoleByte next = ClassOf(static_cast<uint8_t>(bytes[end]));
            if (next == ConsoleByte::kControl || next == ConsoleByte::kEscape) break;
            ++end;
          }
          position_ = end;
          sink.Text(bytes.substr(i, end - i));
          i = end;
        }
        continue;
      case State::kString:
        if (byte == '\a') state_ = State::kText;
        if (byte == kEsc) state_ = State::kStringEscape;
        ++i;
        continue;
      case State::kStringEscape:
        state_ = byte == '\\' ? State::kText : State::kString;
        ++i;
        continue;
      default:
        break;
    }
    // Inside an escape sequence.
    if (byte == kEsc) {
      Start(i);
      ++i;
      continue;
    }
    if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel the sequence
      state_ = State::kText;
      ++i;
      continue;
    }
    if (control) {  // executed in the middle of a sequence, as a terminal does
      position_ = ++i;
      sink.Control(byte, true);
      continue;
    }
    if (kind == ConsoleByte::kHigh) {  // no sequence holds these: broken off, the byte is text
      state_ = State::kText;
      continue;
    }
    if (state_ == State::kControlSequence && kind != ConsoleByte::kFinal) {
      // Parameter and intermediate bytes, taken as a run.
      size_t end = i + 1;
      while (end < size && IsParameterByte(ClassOf(static_cast<uint8_t>(bytes[end])))) ++end;
      const size_t room =
          kMaxControlSequenceBytes - 1 - std::min(sequence_.size(), kMaxControlSequenceBytes - 1);
      if (end - i > room) truncated_ = true;
      sequence_.append(bytes.data() + i, std::min(end - i, room));
      for (size_t at = i; at < end; ++at) {
        parameters_.Take(bytes[at], ClassOf(static_cast<uint8_t>(bytes[at])));
      }
      i = end;
      continue;
    }
    if (sequence_.size() < kMaxControlSequenceBytes) {
      sequence_ += static_cast<char>(byte);
    } else {
      truncated_ = true;
      sequence_.back() = static_cast<char>(byte);  // the final byte stays readable
    }
    ++i;
    bool complete = false;
    if (state_ == State::kEscape) {
      if (byte == '[') {
        state_ = State::kControlSequence;
      } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X') {
        state_ = State::kString;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::kEscapeIntermediate;
      } else {
        complete = true;
      }
    } else if (state_ == State::kEscapeIntermediate) {
      complete = byte >= 0x30;
    } else {
      complete = byte >= 0x40;  // the final byte of a control sequence
    }
    if (complete) {
      state_ = State::kText;
      position_ = i;
      sink.Sequence(DecodeSequence(sequence_, truncated_, parameters_));
    }
  }
  position_ = size;
  sequenceStart_ = kBefore;  // a sequence still open goes on in the next Run()
}

}  // namespace platform
