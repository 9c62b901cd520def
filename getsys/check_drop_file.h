#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace getsys {

// Returns when the drop file can be opened; otherwise shows "Error reading System File!!",
// waits 4 seconds (a local key ends the wait) and reports error 53 at `locationId`.
void CheckDropFile(Session& session, std::string_view path, int16_t locationId);

}  // namespace getsys
