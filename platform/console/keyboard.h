#pragma once

#include <string>

#include "platform/input_source.h"

namespace platform {

// The sysop's keyboard, as DOS INKEY$ gave it: "" when no key is waiting, one character for
// a plain key, NUL + the PC scan code for an extended key (F1 "\0\x3B", Up "\0\x48",
// Alt-X "\0\x2D").
class Keyboard : public InputSource {
 public:
  virtual std::string ReadKey() = 0;
  // False when no key can ever come (a headless console that nothing else types on).
  virtual bool CanHaveKeys() const {
    return PollDescriptor() >= 0 || HasPendingInput() || NextArrivalMs().has_value();
  }
  // Drops every waiting key.
  void Flush() {
    while (!ReadKey().empty()) {
    }
  }
};

// A console without a keyboard (headless): no key ever arrives.
class NoKeyboard final : public Keyboard {
 public:
  std::string ReadKey() override { return ""; }
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override { return false; }
};

}  // namespace platform
