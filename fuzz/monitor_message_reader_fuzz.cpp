// The monitor's message reader on a stream from the other end of a door's socket, fed in
// pieces whose sizes the first byte chooses. Whatever it takes as messages must be exactly
// the stream's first bytes, and it must never hold more than came in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/monitor/monitor_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  platform::MonitorMessageReader reader;
  std::string taken;  // the messages read, encoded again
  size_t fed = 0;
  bool broken = false;
  while (fed < stream.size() && !broken) {
    const std::string_view part = stream.substr(fed, piece);
    reader.Append(part);
    fed += part.size();
    for (;;) {
      platform::ReceivedMessage message;
      std::string error;
      const auto result = reader.Next(message, error);
      if (result == platform::MonitorMessageReader::Result::kNeedMore) break;
      if (result == platform::MonitorMessageReader::Result::kError) {
        if (error.empty()) __builtin_trap();
        broken = true;
        break;
      }
      if (message.version != platform::kMonitorProtocolVersion) __builtin_trap();
      if (message.payload.size() + 2 > platform::kMaxMonitorMessageBytes) __builtin_trap();
      taken += platform::EncodeMonitorMessage(message.type, message.payload);
    }
  }
  if (stream.substr(0, taken.size()) != taken) __builtin_trap();
  if (!broken && taken.size() + reader.Buffered() != fed) __builtin_trap();
  return 0;
}
