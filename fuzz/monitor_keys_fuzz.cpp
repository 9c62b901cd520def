// The keys of a kKeys message as a monitor may send them: split into DOS keys, they must be
// the payload again, each a plain key or NUL and a scan code; refused only when the payload
// is empty or ends inside an extended key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitor/monitor_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> keys;
  const bool split = platform::SplitKeys(payload, keys);
  if (!split) {
    // Empty, or an unpaired NUL at the end: count the NULs that start extended keys.
    if (payload.empty()) return 0;
    size_t at = 0;
    while (at < payload.size()) at += payload[at] == '\0' ? 2 : 1;
    if (at == payload.size()) __builtin_trap();
    return 0;
  }
  std::string joined;
  for (const std::string& key : keys) {
    const bool plain = key.size() == 1 && key[0] != '\0';
    const bool extended = key.size() == 2 && key[0] == '\0';
    if (!plain && !extended) __builtin_trap();
    joined += key;
  }
  if (joined != payload) __builtin_trap();
  return 0;
}
