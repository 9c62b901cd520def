#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {
class DosPaths;
struct LockWait;
}

namespace kestride {

// The run log in the current directory.
inline constexpr std::string_view kRunLogName = "KESTRIDE.LOG";

// "DATE MM-DD-YYYY", blanks to the next print zone, "TIME HH:MM:SS" (no line end).
std::string DateTimeLine(const platform::WallTime& time);

// The four CR LF lines written when a run starts: a row of 75 lower half blocks (code 220),
// "STARTED", the date and time line, the row again.
std::string StartRecord(const platform::WallTime& time);
// The four CR LF lines written when a run ends: 77 hyphens, "FINISHED", the date and time
// line, 77 hyphens.
std::string EndRecord(const platform::WallTime& time);

// Appends `record` whole to KESTRIDE.LOG (created when missing), under the log's lock.
// Throws platform::RunTimeError when the log cannot be opened or written.
void AppendRunRecord(const platform::DosPaths& paths, std::string_view record, int16_t location,
                     const platform::LockWait& wait);

// True when a directory stands where KESTRIDE.LOG would be, for a message that says so.
bool RunLogIsADirectory(const platform::DosPaths& paths);

}  // namespace kestride
