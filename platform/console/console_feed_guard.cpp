/*
 * Decodes a sequence afresh for each question and hands back one field of the result.
 */
#include "platform/console/console_feed_guard.h"

#include "platform/console/console_sequence.h"

namespace platform {

ControlSequenceCheck CheckControlSequence(std::string_view sequence, bool truncated) {
  return DecodeSequence(sequence, truncated).check;
}

bool EscapeSequencePasses(std::string_view sequence) {
  // The decoder sets escapePasses from the bytes alone, so false serves for truncated.
  return DecodeSequence(sequence, false).escapePasses;
}

}  // namespace platform
