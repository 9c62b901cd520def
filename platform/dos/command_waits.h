#pragma once

#include <functional>
#include <vector>

namespace platform {

class Clock;
class InputSource;
class Keyboard;
class Waiter;

// How the command interpreter and the programs it runs wait: in the platform's wait on its
// clock. A hang-up of a watched source (the caller's line) wakes the wait at once, and when
// `stop` then holds (the caller is gone) what runs is ended.
struct CommandWaits {
  const Clock& clock;
  Waiter& waiter;
  // PAUSE's keys; none (or a keyboard no key can come from) lets PAUSE go on at once.
  Keyboard* keyboard = nullptr;
  // Watched for a hang-up only, never for input: the caller's typing does not wake them.
  std::vector<InputSource*> hangups;
  std::function<bool()> stop;

  bool Stopped() const { return stop && stop(); }
};

}  // namespace platform
