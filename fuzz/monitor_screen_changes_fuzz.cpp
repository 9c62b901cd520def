// The screen updates of the monitor's protocol. Even first byte: a screen made from the
// input, random writes of cells and the cursor, then the changes encoded against the screen
// before must rebuild the screen after exactly (and so must the whole screen, encoded alone).
// Odd first byte: the rest is a kScreen payload from a door; a payload taken must leave the
// cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/monitor/screen_changes.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Next16() { return static_cast<uint16_t>(Next() | (Next() << 8)); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr size_t kCells = platform::kScreenRows * platform::kScreenColumns;

// Some writes: a run of cells at a place, or the cursor moved, shown or hidden.
void Write(Bytes& bytes, platform::ScreenFrame& frame) {
  const uint8_t count = bytes.Next() % 16;
  for (uint8_t i = 0; i < count && !bytes.Empty(); ++i) {
    const uint8_t kind = bytes.Next();
    if (kind % 4 == 0) {
      frame.cursorRow = 1 + bytes.Next() % platform::kScreenRows;
      frame.cursorColumn = 1 + bytes.Next() % platform::kScreenColumns;
      frame.cursorVisible = (kind & 0x10) != 0;
      continue;
    }
    const size_t start = bytes.Next16() % kCells;
    const size_t length = 1 + bytes.Next() % 200;
    const uint8_t character = bytes.Next();
    const uint8_t attribute = bytes.Next();
    for (size_t at = start; at < kCells && at < start + length; ++at) {
      // Every other cell the same as before now and then, so runs join over short gaps.
      if ((kind & 0x20) != 0 && (at - start) % 3 == 1) continue;
      frame.cells[at] = platform::ScreenCell{static_cast<uint8_t>(character + at), attribute};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 1) {
    platform::ScreenFrame frame;
    const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (platform::ApplyScreenChanges(payload, frame)) {
      if (frame.cursorRow < 1 || frame.cursorRow > platform::kScreenRows) __builtin_trap();
      if (frame.cursorColumn < 1 || frame.cursorColumn > platform::kScreenColumns) __builtin_trap();
    }
    return 0;
  }
  Bytes bytes(data + 1, size - 1);
  platform::ScreenFrame before;
  Write(bytes, before);
  // A few rounds per input keep each input fast; longer inputs only write more per round.
  for (int round = 0; round < 8 && !bytes.Empty(); ++round) {
    platform::ScreenFrame after = before;
    Write(bytes, after);
    platform::ScreenFrame rebuilt = before;
    if (!platform::ApplyScreenChanges(platform::EncodeScreenChanges(&before, after), rebuilt)) {
      __builtin_trap();
    }
    if (!(rebuilt == after)) __builtin_trap();
    platform::ScreenFrame whole;
    whole.cells.fill(platform::ScreenCell{'?', 0x4F});
    if (!platform::ApplyScreenChanges(platform::EncodeScreenChanges(nullptr, after), whole)) {
      __builtin_trap();
    }
    if (!(whole == after)) __builtin_trap();
    before = after;
  }
  return 0;
}
