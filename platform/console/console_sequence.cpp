#include "platform/console/console_sequence.h"

#include <algorithm>

namespace platform {

namespace {

// A repeat never needs more than a screen's worth; larger counts only cost time.
constexpr int kMaxRepeat = 80 * 25;

void DecodeControlSequence(ConsoleSequence& decoded, const ParameterReader& reader) {
  const std::string_view bytes = decoded.bytes;
  decoded.parameters = bytes.substr(2, bytes.size() - 3);
  const int parameters = reader.Parameters();
  const bool separated = reader.Separated();
  const bool plain = reader.Plain();
  decoded.numeric = reader.Numeric();
  if (decoded.numeric) {
    decoded.numberCount = reader.Count();
    for (size_t i = 0; i < decoded.numberCount; ++i) decoded.numbers[i] = reader.Number(i);
  }

  ControlSequenceCheck& check = decoded.check;
  if (decoded.truncated || bytes.size() > kMaxControlSequenceBytes ||
      parameters > kMaxControlSequenceParameters) {
    check = {ControlSequenceVerdict::kDrop};
  } else if (decoded.final == 'b') {
    if (!plain || separated) {
      check = {ControlSequenceVerdict::kDrop};
    } else {
      // Of one number: as many as it says, at least one.
      const int times = std::min(reader.Number(0), kMaxRepeat);
      check = {ControlSequenceVerdict::kRepeat, times == 0 ? 1 : times};
    }
  }
  // What the guard drops has no effect on the screen either.
  decoded.modelled = check.verdict == ControlSequenceVerdict::kDrop
                         ? ModelledSequence::kNoEffect
                         : ModelledSequence::kControlSequence;

  const std::string_view modes = decoded.parameters;
  if (decoded.final == 'h' || decoded.final == 'l') {
    if (modes == "?25") {
      decoded.cursorVisible = decoded.final == 'h';
    } else {
      decoded.changesMode = !(decoded.final == 'h' && modes == "?7");
    }
  }
  decoded.clearsScreen = decoded.final == 'J' && modes == "2";
}

}  // namespace

ConsoleSequence DecodeSequence(std::string_view bytes, bool truncated) {
  ParameterReader parameters;
  if (bytes.size() >= 3 && bytes[1] == '[') {
    for (char c : bytes.substr(2, bytes.size() - 3)) {
      parameters.Take(c, ClassOf(static_cast<uint8_t>(c)));
    }
  }
  return DecodeSequence(bytes, truncated, parameters);
}

ConsoleSequence DecodeSequence(std::string_view bytes, bool truncated,
                               const ParameterReader& parameters) {
  ConsoleSequence decoded;
  decoded.bytes = bytes;
  decoded.truncated = truncated;
  if (bytes.size() < 2) return decoded;
  decoded.final = bytes.back();
  decoded.control = bytes.size() >= 3 && bytes[1] == '[';
  if (decoded.control) {
    DecodeControlSequence(decoded, parameters);
    return decoded;
  }
  // ESC and one byte: it passes, and is the one kind the models cannot follow, unless it is
  // ESC c (the feed drops that reset). Longer ones (intermediates) are dropped.
  const auto second = static_cast<uint8_t>(bytes[1]);
  decoded.escapePasses = bytes.size() == 2 && second >= 0x30 && second < 0x7F;
  decoded.check = {ControlSequenceVerdict::kDrop};
  const bool resetOfTheTerminal = bytes.size() == 2 && bytes[1] == 'c';
  decoded.modelled = truncated || resetOfTheTerminal || bytes.size() > 2
                         ? ModelledSequence::kNoEffect
                         : ModelledSequence::kUnknown;
  return decoded;
}

}  // namespace platform
