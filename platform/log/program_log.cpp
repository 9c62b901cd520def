/*
 * Routes each message to syslog, to a file or nowhere. The constructor settles the file's full
 * path once and keeps any failure as text instead of throwing it. Write then tries the file and
 * falls back to syslog, so a message that misses the file still goes out.
 */
#include "platform/log/program_log.h"

#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/dos/append_record.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/locations.h"
#include "platform/log/log_line.h"
#include "platform/log/syslog_sink.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

constexpr int16_t kLogFileLocation = location::kMessageLogFile;

std::string ProblemText(const std::string& name, int16_t errorCode) {
  return "LINTEL_LOG file " + name + " cannot be written (error " + std::to_string(errorCode) +
         "); messages go to syslog";
}

}  // namespace

ProgramLog::ProgramLog(const LogSetting& setting, const char* program, LogFilePlatform platform,
                       SyslogSink& syslog)
    : setting_(setting), program_(program), platform_(platform), syslog_(syslog), pid_(getpid()) {
  if (setting_.kind != LogSetting::Kind::File) return;
  try {
    std::filesystem::path path = platform_.paths.HostPath(setting_.path, kLogFileLocation);
    std::error_code error;
    if (path.is_relative()) path = std::filesystem::absolute(path, error);
    if (error) throw RunTimeError{kPathNotFound, kLogFileLocation};
    filePath_ = path.string();
  } catch (const RunTimeError& error) {
    fileProblem_ = ProblemText(setting_.path, error.code);
  }
}

void ProgramLog::Write(LogLevel level, std::string_view message) {
  if (setting_.kind == LogSetting::Kind::Off) return;
  // While an append is running, a message logged from inside it would start another append and
  // could recurse without end, so it goes to syslog.
  if (setting_.kind == LogSetting::Kind::Syslog || writing_) {
    SendToSyslog(level, message);
    return;
  }
  int16_t errorCode = 0;
  // A name that could not be resolved at the start is not tried again; only a failed append is.
  // With a full disk, the first message gives two syslog lines, the reason and itself, and later
  // ones give one each.
  if (fileProblem_.empty() && AppendToFile(level, message, errorCode)) return;
  // Each message tries the file again (a full disk may have room by then); why it failed is
  // told once.
  if (!fileProblemTold_) {
    fileProblemTold_ = true;
    SendToSyslog(LogLevel::kError,
                 fileProblem_.empty() ? ProblemText(filePath_, errorCode) : fileProblem_);
  }
  SendToSyslog(level, message);
}

bool ProgramLog::AppendToFile(LogLevel level, std::string_view message, int16_t& errorCode) {
  writing_ = true;
  bool written = false;
  try {
    // The callback ignores the text it is handed, so waiting for the lock reports nothing.
    const LockWait wait{platform_.clock, platform_.waiter, [](const std::string&) {}};
    AppendRecord(platform_.paths, filePath_,
                 LogFileLine(platform_.clock.Now(), program_, pid_, node_, level, message),
                 kLogFileLocation, wait, {.lineEnd = "\n"});
    // Reached only when AppendRecord did not throw; otherwise the caller gets false and the error
    // code.
    written = true;
  } catch (const RunTimeError& error) {
    errorCode = error.code;
  }
  writing_ = false;
  return written;
}

void ProgramLog::SendToSyslog(LogLevel level, std::string_view message) {
  syslog_.Send(level, SyslogText(node_, message));
}

}  // namespace platform
