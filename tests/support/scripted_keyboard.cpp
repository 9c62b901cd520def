/*
 * Plays scripted key presses against the test's clock. Press() files them by time in keys_, and
 * ReadKey() hands out the front one once the clock has reached it.
 */
#include "tests/support/scripted_keyboard.h"

#include <algorithm>

namespace testsupport {

void ScriptedKeyboard::Press(const std::string& keys, int64_t atMonotonicMs) {
  auto at = std::upper_bound(keys_.begin(), keys_.end(), atMonotonicMs,
                             [](int64_t atMs, const KeyPress& press) { return atMs < press.atMs; });
  for (size_t i = 0; i < keys.size();) {
    size_t length = keys[i] == '\0' && i + 1 < keys.size() ? 2 : 1;
    // Inserting invalidates deque iterators, so the position is taken from the result, one past
    // the new key, which keeps the keys in order.
    at = keys_.insert(at, KeyPress{atMonotonicMs, keys.substr(i, length)}) + 1;
    i += length;
  }
}

std::string ScriptedKeyboard::ReadKey() {
  if (!HasPendingInput()) return "";
  std::string key = std::move(keys_.front().key);
  keys_.pop_front();
  return key;
}

bool ScriptedKeyboard::HasPendingInput() const {
  return !keys_.empty() && keys_.front().atMs <= clock_.MonotonicMs();
}

std::optional<int64_t> ScriptedKeyboard::NextArrivalMs() const {
  const int64_t now = clock_.MonotonicMs();
  // Keys already due but unread are passed over; HasPendingInput() reports those.
  for (const KeyPress& press : keys_) {
    if (press.atMs > now) return press.atMs;
  }
  return std::nullopt;
}

}  // namespace testsupport
