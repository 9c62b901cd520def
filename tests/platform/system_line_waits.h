#pragma once

#include "platform/clock.h"
#include "platform/waiter.h"

namespace platform {

// The waits of a line in the programs, less the hang-up signals' wake-up: the system clock and
// a poll() wait.
struct SystemLineWaits {
  SystemClock clock;
  PollWaiter waiter{clock};
};

}  // namespace platform
