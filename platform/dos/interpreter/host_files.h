#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_fd.h"

namespace platform {
struct LockWait;
}

// The host file calls the built-in commands make, with errno kept for DOS's messages.
namespace platform::interpreter {

std::optional<struct stat> StatOf(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);
bool IsRegularFile(const std::string& hostPath);
bool SameFile(const std::string& a, const std::string& b);
std::string JoinHost(const std::string& directory, std::string_view name);

// Writes all of `bytes` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

// Reads `fd` to its end, handing each piece to `sink` until it returns false; 0 or the errno
// of the failure.
template <typename Sink>
int ReadAll(int fd, Sink&& sink) {
  char buffer[8192];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0 || !sink(std::string_view(buffer, static_cast<size_t>(got)))) return 0;
  }
}

// Opens a regular file for reading; a FIFO or device never blocks the interpreter.
// The descriptor and 0, or none and the errno.
std::pair<UniqueFd, int> OpenRegularForReading(const std::string& hostPath);

struct CopyResult {
  int error = 0;
  bool atSource = false;            // the source could not be opened
  bool destinationWritten = false;  // a failed copy removes what it wrote
};

// Copies `from` onto `to` (appended when `append`), keeping the source's date and time as
// DOS did unless files are being joined. A node appending to `from` is waited for in `wait`.
CopyResult CopyFileBytes(const std::string& from, const std::string& to, bool append,
                         const LockWait& wait);

}  // namespace platform::interpreter
