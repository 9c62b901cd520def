/*
 * Writes whole byte strings to a descriptor and fits a screen to a terminal's size.
 */
#include "monitor/terminal_io.h"

#include <unistd.h>

#include <cerrno>

#include "platform/console/terminal_view.h"

namespace monitor {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only part: after 4 of 10 bytes, the loop goes on with the other 6.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SizeOf(int fd, MonitorScreen& screen) {
  if (const auto size = platform::ReadTerminalSize(fd)) {
    screen.Resize(size->rows, size->columns);
  } else {
    screen.Resize(platform::kScreenRows, platform::kScreenColumns);
  }
}

}  // namespace monitor
