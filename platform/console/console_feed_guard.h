#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// What the console feed may hand libvterm of a whole control sequence (ESC [ ... final).
//
// libvterm 0.1.4 writes past its argument array on a control sequence with more than 16
// parameters (memory corruption, then a crash), and loops for ever on CSI b (repeat the last
// character) when nothing was printed before it. A caller's name, a screen file or a program's
// output can hold either, so every sequence from outside passes this check first; the sysop's
// screen only loses the bad sequence, what the caller receives is never touched.
inline constexpr int kMaxControlSequenceParameters = 16;
// Longer sequences are no use to a PC screen and are dropped whole as well.
inline constexpr size_t kMaxControlSequenceBytes = 64;

enum class ControlSequenceVerdict {
  kPass,    // libvterm may have it as it is
  kDrop,    // dropped whole
  kRepeat,  // CSI b: the feed carries it out itself (RepeatCount), libvterm never sees it
};

struct ControlSequenceCheck {
  ControlSequenceVerdict verdict = ControlSequenceVerdict::kPass;
  int repeatCount = 0;  // for kRepeat: how often to repeat the last character, at least 1
};

// `sequence` is the whole sequence from ESC to its final byte, `truncated` when the feed
// stopped collecting it at kMaxControlSequenceBytes. (The feed has it from DecodeSequence,
// console_sequence.h, which decides it.)
ControlSequenceCheck CheckControlSequence(std::string_view sequence, bool truncated);

// Whether an escape sequence other than a control sequence (ESC, intermediates, final) may go
// to libvterm. libvterm 0.1.4 reads ESC with intermediate bytes followed by '[' as the start
// of a control sequence the feed never saw (so unchecked), and the PC screen has no use for
// the character-set designations the others are: only ESC and one final byte pass.
bool EscapeSequencePasses(std::string_view sequence);

}  // namespace platform
