/*
 * Encodes the difference between two screens as a compact payload and applies such a payload to a
 * frame. Both functions follow one layout, so a change in one needs its match in the other: three
 * cursor bytes, then runs up to the payload's end, with no count of runs.
 */
#include "platform/monitor/screen_changes.h"

#include "platform/monitor/monitor_protocol.h"

namespace platform {

namespace {

constexpr size_t kCellCount = kScreenRows * kScreenColumns;
// Unchanged cells this short between two changes are sent along rather than starting a run.
constexpr size_t kJoinGap = 4;

}  // namespace

std::string EncodeScreenChanges(const ScreenFrame* before, const ScreenFrame& after) {
  std::string out;
  PutU8(out, static_cast<uint8_t>(after.cursorRow));
  PutU8(out, static_cast<uint8_t>(after.cursorColumn));
  PutU8(out, after.cursorVisible ? 1 : 0);
  auto differs = [&](size_t index) {
    return before == nullptr || before->cells[index] != after.cells[index];
  };
  size_t index = 0;
  while (index < kCellCount) {
    if (!differs(index)) {
      ++index;
      continue;
    }
    size_t end = index + 1;
    size_t lastChanged = index;
    // With cells 10 and 14 changed, 14 - 10 is within the gap and one run covers 10 to 14; with 10
    // and 15 changed, the scan stops at 15 and two runs result.
    while (end < kCellCount && end - lastChanged <= kJoinGap) {
      if (differs(end)) lastChanged = end;
      ++end;
    }
    // Drops the unchanged cells scanned after the last change.
    end = lastChanged + 1;
    PutU16(out, static_cast<uint16_t>(index));
    PutU16(out, static_cast<uint16_t>(end - index));
    for (size_t i = index; i < end; ++i) {
      PutU8(out, after.cells[i].character);
      PutU8(out, after.cells[i].attribute);
    }
    index = end;
  }
  return out;
}

bool ApplyScreenChanges(std::string_view payload, ScreenFrame& frame) {
  PayloadReader reader(payload);
  uint8_t row = 0;
  uint8_t column = 0;
  uint8_t visible = 0;
  if (!reader.U8(row) || !reader.U8(column) || !reader.U8(visible)) return false;
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns || visible > 1) {
    return false;
  }
  while (!reader.AtEnd()) {
    uint16_t start = 0;
    uint16_t count = 0;
    std::string_view cells;
    if (!reader.U16(start) || !reader.U16(count) || count == 0) return false;
    if (size_t{start} + count > kCellCount) return false;
    if (!reader.Bytes(size_t{count} * 2, cells)) return false;
    for (size_t i = 0; i < count; ++i) {
      frame.cells[start + i] =
          ScreenCell{static_cast<uint8_t>(cells[2 * i]), static_cast<uint8_t>(cells[2 * i + 1])};
    }
  }
  // The cursor moves only once every run has proved good, while the cells of earlier runs are
  // already written.
  frame.cursorRow = row;
  frame.cursorColumn = column;
  frame.cursorVisible = visible == 1;
  return true;
}

}  // namespace platform
