#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"

namespace display {

// The text shown for an error number; "Undefined error" for one not in the table.
std::string_view ErrorText(int16_t errorCode);

// The LINTEL.ERR line for an error (without its CR LF). The file or device concerned, when
// there is one, follows the time, so every field before it stays where readers of the log
// find it: "Lintel: ERROR #  53  in Line 20  ON 01-03-1994 AT 10:11:12 FILE C:\NODE1\DOOR.SYS".
std::string ErrorLogLine(int16_t errorCode, int16_t errorLine, std::string_view date,
                         std::string_view time, std::string_view file = {});

// The error as the sysop's log tells it (the log adds its own date and time):
// "Lintel: ERROR #  53  in Line 20 (File not found) FILE /srv/bbs/node1/DOOR.SYS".
std::string ErrorMessageText(int16_t errorCode, int16_t errorLine, std::string_view file = {});

// Shows the error on the local screen, appends its line to LINTEL.ERR and ends the program
// (ProgramExit) without touching the caller's line or the drop file. `file`: the file or
// device concerned, where there is one.
[[noreturn]] void ReportRunTimeError(getsys::Session& session, int16_t errorCode, int16_t errorLine,
                                     std::string_view file = {});

}  // namespace display
