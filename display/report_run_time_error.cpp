#include "display/report_run_time_error.h"

#include <string>

#include "display/big_text.h"
#include "display/session_lock_wait.h"
#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/append_record.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"
#include "platform/log/log_line.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace display {

std::string_view ErrorText(int16_t errorCode) {
  // clang-format off
  switch (errorCode) {
    case 1: return "NEXT without FOR";
    case 2: return "Syntax Error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal Function Call";
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate Definition";
    case 11: return "Division by Zero";
    case 13: return "Type Mismatch";
    case 14: return "Out of String Space";
    case 24: return "Device Timeout";
    case 26: return "FOR without NEXT";
    case 29: return "WHILE without WEND";
    case 30: return "WEND without WHILE";
    case 50: return "FIELD overflow";
    case 52: return "Bad File Number";
    case 53: return "File not found";
    case 54: return "Bad File Mode";
    case 55: return "File already OPEN";
    case 57: return "Device I/O Error";
    case 58: return "File Already Exists";
    case 61: return "Disk Full";
    case 62: return "Input Past End";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Undefined error";
  }
  // clang-format on
}

namespace {

// A number as the log prints it: a sign place (blank when not negative) and a blank after.
std::string LoggedNumber(int16_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value) + " ";
}

// " FILE <name>", one line whatever the name holds; nothing without a file.
std::string FilePart(std::string_view file) {
  return file.empty() ? std::string() : " FILE " + platform::LoggedText(file);
}

}  // namespace

std::string ErrorLogLine(int16_t errorCode, int16_t errorLine, std::string_view date,
                         std::string_view time, std::string_view file) {
  std::string line =
      "Lintel: ERROR # " + LoggedNumber(errorCode) + " in Line" + LoggedNumber(errorLine) + " ON ";
  line += date;
  line += " AT ";
  line += time;
  line += FilePart(file);
  return line;
}

std::string ErrorMessageText(int16_t errorCode, int16_t errorLine, std::string_view file) {
  return "Lintel: ERROR # " + LoggedNumber(errorCode) + " in Line" + LoggedNumber(errorLine) + "(" +
         std::string(ErrorText(errorCode)) + ")" + FilePart(file);
}

void ReportRunTimeError(getsys::Session& session, int16_t errorCode, int16_t errorLine,
                        std::string_view file) {
  platform::LocalConsole& console = session.io.console;
  console.SetTextWindow(1, 23);
  console.SetColour(15, 0);
  console.ClearAll();
  console.Bell();
  BigText(session, "ERROR!", "#", 8, 20, 0xCF);
  console.SetCursor(20, 20);
  console.SetColour(28, 0);
  console.Print(ErrorText(errorCode));
  console.SetColour(15, 0);
  console.Print("  Aborting.......");
  console.NewLine();
  // Which file another node kept locked: the error alone would not say.
  if (!session.reporterNote.empty()) ShowLocalNotice(console, session.reporterNote);

  // Logged before the pause: a node killed meanwhile still leaves the error behind.
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       ErrorMessageText(errorCode, errorLine, file));

  if (platform::WaitTicks(session.io.clock, session.io.waiter, 2, &session.io.keyboard)) {
    session.io.keyboard.ReadKey();
  }

  const platform::WallTime now = session.io.clock.Now();
  const std::string logLine =
      ErrorLogLine(errorCode, errorLine, platform::DateText(now), platform::TimeText(now), file);
  try {
    // The log's own lock held too long is told on the screen, not reported again.
    // When the log's own volume is gone, LINTEL_LOG still hears of it.
    const platform::LockWait wait{
        session.io.clock,
        session.io.waiter,
        [&console](const std::string& text) { ShowLocalNotice(console, text); },
        {},
        {},
        session.io.log};
    platform::AppendRecord(session.io.paths, "LINTEL.ERR", logLine + "\r\n",
                           platform::location::kErrorLog, wait);
  } catch (const platform::RunTimeError&) {
    // A log that cannot be written ends the program without its line (the append has told
    // LINTEL_LOG why, after the error itself).
  }
  console.Paint();
  throw platform::ProgramExit{0};
}

}  // namespace display
