/*
 * Translates errno values into the door's error numbers and throws them together with the place
 * and file concerned.
 */
#include "platform/run_time_error.h"

#include <cerrno>

namespace platform {

int16_t ErrorCodeFromErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kPermissionDenied;
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case EXDEV:
      return kPathFileAccessError;
    case ENAMETOOLONG:
    case EILSEQ:
      return kBadFileName;
    case EBADF:
      return kBadFileNumber;
    // Running out of descriptors shares its number with the path errors above, though no path is
    // at fault.
    case EMFILE:
    case ENFILE:
      return kPathFileAccessError;
    case ENOMEM:
      return kOutOfMemory;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ETIMEDOUT:
      return kDeviceTimeout;
    case EINVAL:
      return kIllegalFunctionCall;
    case EIO:
    // Also takes any value not listed, 0 included, so a caller always gets an error number.
    default:
      return kDeviceIoError;
  }
}

void ThrowErrno(int errnoValue, int16_t location, std::string_view file) {
  // The name is copied, so the caller's text may go while the error is on its way up.
  throw RunTimeError{ErrorCodeFromErrno(errnoValue), location, std::string(file)};
}

}  // namespace platform
