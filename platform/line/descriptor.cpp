#include "platform/line/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

// Where /proc is missing: the descriptors below this are probed one by one.
constexpr int kProbedDescriptors = 1024;

}  // namespace

bool IsOpenDescriptor(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool CanBeALine(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  return !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

InheritedDescriptors InheritedDescriptors::Record() {
  InheritedDescriptors inherited;
  if (DIR* directory = opendir("/proc/self/fd")) {
    // The listing's own descriptor is not one the program was given.
    const int own = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      inherited.open_.insert(static_cast<int>(fd));
    }
    closedir(directory);
    return inherited;
  }
  for (int fd = 0; fd < kProbedDescriptors; ++fd) {
    if (IsOpenDescriptor(fd)) inherited.open_.insert(fd);
  }
  return inherited;
}

}  // namespace platform
