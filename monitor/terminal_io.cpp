#include "monitor/terminal_io.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace monitor {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SizeOf(int fd, MonitorScreen& screen) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    screen.Resize(size.ws_row, size.ws_col);
  } else {
    screen.Resize(platform::kScreenRows, platform::kScreenColumns);
  }
}

}  // namespace monitor
