#pragma once

#include <cstdint>

#include "getsys/session.h"

namespace display {

// Erases the character left of the local cursor; returns where the blank was written.
void LocalBackspace(getsys::Session& session, int16_t& row, int16_t& column);

}  // namespace display
