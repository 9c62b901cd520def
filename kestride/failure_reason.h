#pragma once

#include <cstdint>
#include <string>

namespace kestride {

// The words for one of the system's error numbers, as a sysop reads them in a message.
std::string FailureReason(int16_t errorCode);

}  // namespace kestride
