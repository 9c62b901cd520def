#include "platform/line/descriptor.h"

#include <fcntl.h>

namespace platform {

bool IsOpenDescriptor(int fd) {
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

}  // namespace platform
