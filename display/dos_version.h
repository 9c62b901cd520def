#pragma once

#include <cstdint>

namespace display {

// The DOS version the door runs under: 5.0.
void GetDosVersion(int16_t& major, int16_t& minor);

}  // namespace display
