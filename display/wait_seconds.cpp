/*
 * Pauses the door while still watching for a hang-up. Both waits restart the idle clock at the
 * end, so the pause does not count as the caller's idleness.
 */
#include "display/wait_seconds.h"

#include "display/carrier_watch.h"
#include "display/idle_clock.h"
#include "platform/console/keyboard.h"
#include "platform/line/serial_line.h"
#include "platform/waiter.h"

namespace display {

void WaitSeconds(getsys::Session& session, int16_t seconds) {
  platform::WaitTicks(session.io.clock, session.io.waiter, seconds, nullptr, {&session.io.line},
                      [&] { CheckCarrierNotification(session); });
  RestartIdleClock(session);
}

void WaitSecondsOrKey(getsys::Session& session, int16_t seconds) {
  if (platform::WaitTicks(session.io.clock, session.io.waiter, seconds, &session.io.keyboard,
                          {&session.io.line}, [&] { CheckCarrierNotification(session); })) {
    // Takes the key out of the keyboard, so the next read does not see it as input.
    session.io.keyboard.ReadKey();
  }
  RestartIdleClock(session);
}

}  // namespace display
