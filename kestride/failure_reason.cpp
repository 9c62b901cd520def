/*
 * Turns a run-time error number into a short phrase followed by the number itself, for messages
 * shown to the sysop.
 */
#include "kestride/failure_reason.h"

#include <string_view>

#include "platform/run_time_error.h"

namespace kestride {

namespace {

// The views point at string literals, so they stay valid after the return.
std::string_view Words(int16_t errorCode) {
  switch (errorCode) {
    case platform::kFileNotFound:
      return "File not found";
    case platform::kPathNotFound:
      return "Path not found";
    case platform::kPermissionDenied:
      return "Permission denied";
    case platform::kPathFileAccessError:
      return "Path/File access error";
    case platform::kDiskFull:
      return "Disk full";
    case platform::kBadFileName:
      return "Bad file name";
    case platform::kDeviceIoError:
      return "Device I/O error";
    case platform::kDeviceUnavailable:
      return "Device unavailable";
    case platform::kOutOfMemory:
      return "Out of memory";
    default:
      // Numbers without words of their own share this phrase; the number that FailureReason
      // appends still tells them apart.
      return "Run-time error";
  }
}

}  // namespace

std::string FailureReason(int16_t errorCode) {
  return std::string(Words(errorCode)) + " (error " + std::to_string(errorCode) + ")";
}

}  // namespace kestride
