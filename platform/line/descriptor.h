#pragma once

namespace platform {

// True when `fd` is a descriptor the program has open.
bool IsOpenDescriptor(int fd);

}  // namespace platform
