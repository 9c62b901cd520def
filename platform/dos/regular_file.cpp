#include "platform/dos/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace {

// A lost race ends after one more look-up; a few tries cover a file removed and made again
// meanwhile.
constexpr int kCreateTries = 8;

}  // namespace

int OpenOrCreate(const std::string& hostPath, int flags, mode_t createMode) {
  const bool mayLoseRace = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0;
  int fd = -1;
  for (int attempt = 1; attempt <= kCreateTries; ++attempt) {
    fd = open(hostPath.c_str(), flags, createMode);
    if (fd >= 0 || errno != EEXIST || !mayLoseRace) break;
  }
  return fd;
}

UniqueFd OpenRegularFile(const std::string& hostPath, int flags, mode_t createMode) {
  // O_NOCTTY: a terminal device in place of a file never becomes ours.
  UniqueFd file(OpenOrCreate(hostPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, createMode));
  const int fd = file.Get();
  if (fd < 0) {
    // A socket cannot be opened at all; to a reader it is no file either.
    if (errno == ENXIO) errno = ENOENT;
    return file;
  }
  struct stat info {};
  int error = 0;
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = ENOENT;
  } else {
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    file.Reset();
    errno = error;
  }
  return file;
}

}  // namespace platform
