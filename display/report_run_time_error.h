#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace display {

// The text shown for an error number; "Undefined error" for one not in the table.
std::string_view ErrorText(int16_t errorCode);

// The LINTEL.ERR line for an error (without its CR LF).
std::string ErrorLogLine(int16_t errorCode, int16_t errorLine, std::string_view date,
                         std::string_view time);

// The error as the sysop's log tells it (the log adds its own date and time):
// "Lintel: ERROR #  53  in Line 20 (File not found)".
std::string ErrorMessageText(int16_t errorCode, int16_t errorLine);

// Shows the error on the local screen, appends its line to LINTEL.ERR and ends the program
// (ProgramExit) without touching the caller's line or the drop file.
[[noreturn]] void ReportRunTimeError(getsys::Session& session, int16_t errorCode,
                                     int16_t errorLine);

}  // namespace display
