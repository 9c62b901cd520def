#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace display {

// -1 when the file can be opened for reading, 0 when not (never an error). Only the first
// 79 characters of the name count, up to a NUL.
int16_t FileExists(const getsys::Session& session, std::string_view fileName);

}  // namespace display
