#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/console/local_console.h"

namespace platform {
class Clock;
class Environment;
}  // namespace platform

namespace kestride {

// The sysop's screen, when there is one to show the texts on: the terminal LINTEL_CONSOLE
// names, or (with LINTEL_CONSOLE unset) the controlling terminal when standard output is a
// terminal. Nothing when LINTEL_CONSOLE is "none", when standard output is a file or a pipe
// and no terminal is named, or when the terminal cannot be had; then the texts go to standard
// output. A named terminal that cannot be opened adds a line to `notices`. `clock` outlives
// the console.
std::unique_ptr<platform::LocalConsole> OpenSysopConsole(const platform::Environment& environment,
                                                         const platform::Clock& clock,
                                                         std::vector<std::string>& notices);

}  // namespace kestride
