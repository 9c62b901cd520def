/*
 * Stamps the current second of the day as the last key's time.
 */
#include "display/idle_clock.h"

#include "platform/clock.h"

namespace display {

void RestartIdleClock(getsys::Session& session) {
  session.record.lastKeySecond = platform::SecondsOfDay(session.io.clock.Now());
}

}  // namespace display
