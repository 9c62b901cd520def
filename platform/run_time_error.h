#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The run-time error numbers the door reports in LINTEL.ERR.
enum ErrorCode : int16_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// A failing operation throws this; each module's error trap catches it and reports it.
// `location` names the failing statement (the readers' 20, 30, ... or our own constants);
// `file` the file or device concerned, where there is one (the host path once the name is
// resolved, else the name as given), for the sysop's log and LINTEL.ERR.
struct RunTimeError {
  int16_t code;
  int16_t location;
  std::string file = {};
};

// Names `file` on an error that names none yet: the innermost name, nearest the failing
// call, wins.
inline void NameFile(RunTimeError& error, std::string_view file) {
  if (error.file.empty()) error.file = file;
}

// The one way a module ends the program: thrown by EndSession and ReportRunTimeError,
// caught only by main() and by tests.
struct ProgramExit {
  int exitCode;
};

// Maps an errno value of a failed file or device call onto the door's error numbers.
int16_t ErrorCodeFromErrno(int errnoValue);

// Throws RunTimeError{ErrorCodeFromErrno(errnoValue), location, file}.
[[noreturn]] void ThrowErrno(int errnoValue, int16_t location, std::string_view file = {});

}  // namespace platform
