#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace lintel {

// Hours * 3600 + minutes * 60 + seconds of the clock.
int32_t SecondsSinceMidnight(const getsys::Session& session);
// Seconds from `since` to now, counting a pass over midnight.
int32_t SecondsSince(const getsys::Session& session, int32_t since);

// lastKeyCode from a key as the keyboard gives it: the first two characters as a
// little-endian number (a plain key its code, an extended key its scan code * 256).
void SetLastKeyCode(getsys::Session& session, std::string_view key);

}  // namespace lintel
