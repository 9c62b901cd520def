#pragma once

#include <string_view>

#include "monitor/monitor_screen.h"

namespace monitor {

// Writes every byte to the sysop's terminal; false when it is gone.
bool WriteAll(int fd, std::string_view bytes);
// Gives `screen` the terminal's size (80 x 25 when it cannot be had).
void SizeOf(int fd, MonitorScreen& screen);

}  // namespace monitor
