#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

#include "platform/console/local_console.h"

namespace platform {

// Between PC attributes and libvterm's pens and cells.

// The pen libvterm draws with for a PC attribute. Colours go by palette index, so they read
// back as set whatever the bold state.
std::string PenForAttribute(uint8_t attribute);

// SGR that gives libvterm back the pen it has now (for drawing with another one meanwhile).
std::string CurrentPen(VTermState* state);

// A cell of libvterm's screen as the PC held it: the CP437 code and the attribute.
ScreenCell ReadPcCell(VTermScreen* screen, int row0, int column0);

}  // namespace platform
