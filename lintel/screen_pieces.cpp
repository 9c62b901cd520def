#include "lintel/screen_pieces.h"

#include <algorithm>

#include "platform/line/serial_line.h"

namespace lintel {

namespace {

// Even a 300-bps line is given a few bytes a look.
constexpr size_t kSmallestPiece = 32;
// A piece that took this long made the send wait for the line.
constexpr int64_t kWaitedMs = 50;

size_t Clamped(int64_t bytes) {
  return static_cast<size_t>(
      std::clamp<int64_t>(bytes, kSmallestPiece, static_cast<int64_t>(kScreenPieceBytes)));
}

}  // namespace

size_t ScreenPieceBytes(const getsys::Session& session) {
  if (const int32_t port = session.io.line.PortBytesPerSecond(); port > 0) return Clamped(port);
  if (session.lineBytesPerSecond > 0) return Clamped(session.lineBytesPerSecond);
  return kScreenPieceBytes;
}

void NoteScreenPieceSent(getsys::Session& session, size_t bytes, int64_t elapsedMs) {
  if (elapsedMs >= kWaitedMs) {
    session.lineBytesPerSecond = static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(bytes) * 1000 / elapsedMs, static_cast<int64_t>(kScreenPieceBytes)));
  } else if (session.lineBytesPerSecond > 0) {
    // Taken at once: the line may be faster than measured (the caller reads again).
    session.lineBytesPerSecond *= 2;
    if (session.lineBytesPerSecond >= static_cast<int32_t>(kScreenPieceBytes)) {
      session.lineBytesPerSecond = 0;
    }
  }
}

}  // namespace lintel
