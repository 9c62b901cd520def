/*
 * Turns error numbers into the short texts shown to the user, with one switch for errno values and
 * one for the path layer's codes. Both have a default, so an unlisted number still gets a message.
 */
#include "platform/dos/interpreter/dos_messages.h"

#include <cerrno>

#include "platform/run_time_error.h"

namespace platform::interpreter {

std::string_view MessageForErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFoundMessage;
    case ENOTDIR:
      return kPathNotFoundMessage;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Insufficient disk space";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EBUSY:
      return kAccessDeniedMessage;
    default:
      return "General failure";
  }
}

std::string_view MessageForError(int16_t code) {
  switch (code) {
    case kPathNotFound:
      return kPathNotFoundMessage;
    case kPermissionDenied:
      return kAccessDeniedMessage;
    case kDiskFull:
      return "Insufficient disk space";
    default:
      // Unlike in the errno switch, an unlisted code reads as a missing file.
      return kFileNotFoundMessage;
  }
}

}  // namespace platform::interpreter
