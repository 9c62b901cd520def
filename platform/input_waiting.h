#pragma once

#include "platform/input_source.h"

namespace platform {

// True when `source` has input to read now: buffered already, or its descriptor is readable
// (or has hung up, which a read then finds). A poll with no time-out, never a read, so a
// busy loop can look between two pieces of work without a system call that reads nothing.
bool InputWaiting(const InputSource& source);

}  // namespace platform
