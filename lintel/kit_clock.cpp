/*
 * Turns the session clock into seconds of the day and packs a key's bytes into a record field.
 */
#include "lintel/kit_clock.h"

#include "platform/clock.h"

namespace lintel {

int32_t SecondsSinceMidnight(const getsys::Session& session) {
  return platform::SecondsOfDay(session.io.clock.Now());
}

int32_t SecondsSince(const getsys::Session& session, int32_t since) {
  int32_t elapsed = SecondsSinceMidnight(session) - since;
  // From 86390 to 20 gives -86370, so 30 seconds; a span of a whole day or more comes out short.
  if (elapsed < 0) elapsed += 86400;
  return elapsed;
}

void SetLastKeyCode(getsys::Session& session, std::string_view key) {
  auto low = key.size() > 0 ? static_cast<uint8_t>(key[0]) : uint8_t{0};
  auto high = key.size() > 1 ? static_cast<uint8_t>(key[1]) : uint8_t{0};
  session.record.lastKeyCode = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace lintel
