#include "platform/console/console_feed_guard.h"

namespace platform {

namespace {

// A repeat never needs more than a screen's worth; larger counts only cost time.
constexpr int kMaxRepeat = 80 * 25;

}  // namespace

ControlSequenceCheck CheckControlSequence(std::string_view sequence, bool truncated) {
  if (truncated || sequence.size() < 3 || sequence.size() > kMaxControlSequenceBytes) {
    return {ControlSequenceVerdict::kDrop};
  }
  const std::string_view body = sequence.substr(2, sequence.size() - 3);
  const char final = sequence.back();
  // libvterm counts a parameter at every separator, ':' included, and one for the first.
  int parameters = body.empty() ? 0 : 1;
  bool plain = true;  // digits and separators only: no leader, no intermediate
  for (char c : body) {
    if (c == ';' || c == ':') {
      ++parameters;
    } else if (c < '0' || c > '9') {
      plain = false;
    }
  }
  if (parameters > kMaxControlSequenceParameters) return {ControlSequenceVerdict::kDrop};
  if (final != 'b') return {ControlSequenceVerdict::kPass};
  if (!plain || body.find_first_of(";:") != std::string_view::npos) {
    return {ControlSequenceVerdict::kDrop};
  }
  int count = 0;
  for (char c : body) {
    count = count * 10 + (c - '0');
    if (count > kMaxRepeat) count = kMaxRepeat;
  }
  return {ControlSequenceVerdict::kRepeat, count == 0 ? 1 : count};
}

bool EscapeSequencePasses(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[1]) >= 0x30 &&
         static_cast<unsigned char>(sequence[1]) < 0x7F;
}

ModelledSequence ModelSequence(std::string_view sequence, bool truncated) {
  if (!truncated && sequence.size() >= 3 && sequence[1] == '[') {
    // What the guard drops has no effect either.
    if (CheckControlSequence(sequence, false).verdict == ControlSequenceVerdict::kDrop) {
      return ModelledSequence::kNoEffect;
    }
    return ModelledSequence::kControlSequence;
  }
  // Dropped by the feed: overlong, ESC c, intermediates.
  const bool resetOfTheTerminal = sequence.size() == 2 && sequence[1] == 'c';
  if (truncated || resetOfTheTerminal || sequence.size() > 2) return ModelledSequence::kNoEffect;
  return ModelledSequence::kUnknown;
}

}  // namespace platform
