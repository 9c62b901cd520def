#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// Reads a line from the caller and the local keyboard into inputText: the prompt first, then
// typing on both screens with backspace and word wrap, until Enter (or maxLength with
// autoEnter). "-1" on the input time-out; the ESC character when the sysop ends a chat line.
// Every wait runs the time-outs, the time limit, the status refresh, the carrier watch and the
// sysop's keys.
void InputLine(getsys::Session& session, int16_t maxLength, int32_t timeoutSeconds,
               int16_t echoColour, int16_t echoBackground, int16_t autoEnter,
               std::string_view prompt, int16_t promptColour, int16_t promptBackground, int16_t row,
               int16_t column, int16_t echo);

}  // namespace lintel
