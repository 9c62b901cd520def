#include "kestride/standard_output.h"

#include <unistd.h>

#include <cerrno>

namespace kestride {

void StandardOutput::WriteOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A reader that went away (or a full disk) takes nothing more; the run goes on.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace kestride
