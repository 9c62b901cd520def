#pragma once

#include <cstdint>

#include "platform/unique_fd.h"

namespace testsupport {

// A TCP listener on a loopback port of its own, as a BBS has one for a door to connect to.
class LoopbackListener {
 public:
  LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }
  // The next connection within `timeoutMs`, or -1; `inherit` leaves it open across exec (for
  // a door started with it).
  int Accept(bool inherit, int timeoutMs);
  // Whether a connection waits to be accepted.
  bool Waiting() const;

 private:
  platform::UniqueFd fd_;
  uint16_t port_ = 0;
};

// A client connection to a loopback port, or -1.
int ConnectToLoopback(uint16_t port);

}  // namespace testsupport
