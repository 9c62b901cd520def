#pragma once

#include <functional>
#include <string>

#include "getsys/session_record.h"
#include "platform/services.h"

namespace getsys {

// The running door: its one session record and the platform services it works with.
struct Session {
  explicit Session(platform::Services& services) : io(services) {}

  SessionRecord record;
  platform::Services& io;
  // The program's argument text, upper-cased ("LOCAL" is looked for in it again at the end).
  std::string commandLine;
  // Run once at the next polling point after the line raised the carrier-loss notification
  // (the kit registers HandleCarrierLoss here).
  std::function<void()> carrierLossHandler;
  // A line for the sysop that the error reporter shows with the error: which shared file
  // another node kept locked.
  std::string reporterNote;
  // What the caller's line took in a second when a screen send last had to wait for it; 0
  // until a send waited (the line takes what it is given at once).
  int32_t lineBytesPerSecond = 0;
};

}  // namespace getsys
