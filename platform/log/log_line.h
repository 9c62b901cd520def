#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/message_log.h"

namespace platform {

// The longest message the log keeps; a longer one (a 32 KB name in it) is cut.
inline constexpr size_t kLongestLoggedMessage = 1000;

// A message as the log keeps it: one line (control bytes shown as "?"), cut to
// kLongestLoggedMessage bytes.
std::string LoggedText(std::string_view message);

// "node 3" once the node is known (a node below 1 is not), else "node -".
std::string NodeText(int node);

// One line of a log file, with its LF:
// "2026-12-26 02:17:00 talvern[4711] node 3 error: Fossil driver not initialized!".
std::string LogFileLine(const WallTime& time, std::string_view program, int pid, int node,
                        LogLevel level, std::string_view message);

// What goes to syslog, which adds the time, the program and its pid: "node 3: <message>".
std::string SyslogText(int node, std::string_view message);

}  // namespace platform
