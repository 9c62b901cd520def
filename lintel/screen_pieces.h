#pragma once

#include <cstddef>
#include <cstdint>

#include "getsys/session.h"

namespace lintel {

// The most of a screen that goes to the line in one write.
inline constexpr size_t kScreenPieceBytes = 16 * 1024;

// How much of a screen to send before the abort keys are looked at again: what the line
// takes in about a second (by the port's speed on a serial line, else as last measured when a
// send had to wait), kScreenPieceBytes at most.
size_t ScreenPieceBytes(const getsys::Session& session);

// Takes note of a piece of `bytes` that took `elapsedMs` to go out: when the line made the
// send wait, its rate is what it took; when it took the piece at once, it may take more.
void NoteScreenPieceSent(getsys::Session& session, size_t bytes, int64_t elapsedMs);

}  // namespace lintel
