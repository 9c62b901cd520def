// A node status as a door's answer to the listing: whatever decodes must encode back to the
// very same bytes (no field read past its end, none left over, no value out of its range).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/monitor/monitor_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  platform::NodeStatus status;
  if (!platform::DecodeNodeStatus(payload, status)) return 0;
  if (static_cast<uint8_t>(status.activity) > platform::kLastNodeActivity) __builtin_trap();
  if (platform::NodeActivityName(status.activity)[0] == '?') __builtin_trap();
  if (platform::EncodeNodeStatus(status) != payload) __builtin_trap();
  return 0;
}
