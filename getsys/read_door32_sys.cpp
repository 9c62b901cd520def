#include "getsys/read_door32_sys.h"

#include <string>
#include <string_view>

#include "display/error_trap.h"
#include "display/report_run_time_error.h"
#include "display/wait_seconds.h"
#include "getsys/check_drop_file.h"
#include "getsys/drop_file_helpers.h"
#include "platform/console/local_console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/line/descriptor.h"
#include "platform/line/serial_line.h"
#include "platform/locations.h"
#include "platform/message_log.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

constexpr int kDoor32SysLines = 11;
// The most of a DOOR32.SYS the door keeps to give back (its own lines are a few hundred bytes;
// the rest is what the BBS added after them).
constexpr size_t kLongestDoor32Sys = 1 << 20;
constexpr int16_t kCommLocal = 0;
constexpr int16_t kCommSerial = 1;
constexpr int16_t kCommTelnet = 2;
// How much of a line from the file a message quotes.
constexpr size_t kQuoted = 20;

// The sysop reads what is wrong with the file before the error screen; nothing is written
// back.
[[noreturn]] void Door32Fault(Session& session, const std::string& message, int16_t code,
                              int16_t location) {
  platform::LocalConsole& console = session.io.console;
  console.ClearAll();
  console.Bell();
  console.SetColour(12, 0);
  console.SetCursor(19, 1);
  console.Print("DOOR32.SYS: " + message);
  platform::LogMessage(session.io.log, platform::LogLevel::kError,
                       "DOOR32.SYS: " + message + " (" + session.record.dropFilePath + ")");
  display::WaitSecondsOrKey(session, 4);
  display::ReportRunTimeError(session, code, location,
                              session.io.paths.ShownName(session.record.dropFilePath));
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text.substr(0, kQuoted)) + "\"";
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The descriptor of line 2, checked where the door will really use it: LINTEL_COM1 set by
// the sysop takes its place.
int HandleOf(Session& session, const std::string& handle) {
  if (!AllDigits(handle) || handle.size() > 9) {
    Door32Fault(session, "the comm handle " + Quoted(handle) + " is not a number",
                platform::kIllegalFunctionCall, platform::location::kDoor32HandleNumber);
  }
  const int descriptor = std::stoi(handle);
  const bool overridden = !session.io.environment.GetOrEmpty("LINTEL_COM1").empty();
  // Only a descriptor the BBS passed, never one the door opened for itself, and one that can
  // be a line: a file or directory a library opened before the door started is none.
  const platform::InheritedDescriptors* inherited = session.io.inherited;
  const bool passed = inherited != nullptr ? inherited->Contains(descriptor)
                                           : platform::IsOpenDescriptor(descriptor);
  if (!overridden && (!passed || !platform::CanBeALine(descriptor))) {
    Door32Fault(session,
                "the comm handle " + handle + " is not an open descriptor the door was given",
                platform::kBadFileNumber, platform::location::kDoor32HandleClosed);
  }
  return descriptor;
}

// Every byte of the file, up to kLongestDoor32Sys; a longer file is error 14.
std::string WholeFile(const Session& session, const std::string& path, int16_t at) {
  platform::DosFile file =
      platform::DosFile::Open(session.io.paths, path, platform::FileMode::Binary, at);
  std::string bytes;
  for (;;) {
    const std::string piece = file.ReadAt(static_cast<int64_t>(bytes.size()) + 1, kLongestText, at);
    bytes += piece;
    if (piece.size() < kLongestText) break;
    if (bytes.size() > kLongestDoor32Sys) {
      throw platform::RunTimeError{platform::kOutOfStringSpace, at};
    }
  }
  file.Close(at);
  return bytes;
}

}  // namespace

void ReadDoor32Sys(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kDoor32SysReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kDoor32Sys;
    CheckTextDropFile(session, r.dropFilePath, at);
    const DropFileLines lines = ReadDropFileLines(session, r.dropFilePath, kDoor32SysLines, at);
    if (lines.Count() < kDoor32SysLines) {
      Door32Fault(session,
                  "the file has " + std::to_string(lines.Count()) + " lines of the " +
                      std::to_string(kDoor32SysLines) + " it needs",
                  platform::kInputPastEnd, platform::location::kDoor32ShortFile);
    }
    r.door32SysLines.clear();
    for (int n = 1; n <= kDoor32SysLines; ++n) r.door32SysLines.push_back(lines.Line(n));
    r.door32SysBytes = WholeFile(session, r.dropFilePath, at);

    // A whole number 0-2 and nothing else: a word or an empty line is no comm type.
    const std::string& commTypeText = lines.Line(1);
    const int16_t commType =
        AllDigits(commTypeText) && commTypeText.size() <= 4 ? lines.Int16(1, at) : -1;
    if (commType < kCommLocal || commType > kCommTelnet) {
      Door32Fault(
          session,
          "the comm type " + Quoted(lines.Line(1)) + " is not 0 (local), 1 (serial) or 2 (telnet)",
          platform::kIllegalFunctionCall, platform::location::kDoor32CommType);
    }
    if (commType == kCommLocal) {
      r.commPort = 0;
      r.connectSpeed = "LOCAL";
    } else {
      const int descriptor = HandleOf(session, lines.Line(2));
      session.io.line.SetDropFileLine({descriptor, commType == kCommTelnet});
      r.commPort = 1;
      r.connectSpeed = lines.Line(3);
    }
    r.commPortText = "COM" + std::to_string(r.commPort) + ":";
    r.portSpeed = r.connectSpeed;
    r.bbsName = lines.Line(4);
    r.userRecordNumber = lines.Int16(5, at);
    r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
    r.userName = lines.Line(6);
    const size_t blank = r.userName.find(' ');
    if (blank != std::string::npos) r.firstName = r.userName.substr(0, blank);
    r.aliasName = lines.Line(7);
    r.securityLevel = lines.Int32(8, at);
    r.minutesAtStart = lines.Int16(9, at);
    r.graphicsText = lines.Line(10);
    const int16_t emulation = lines.Int16(10, at);
    r.ansiGraphics = emulation >= 1 && emulation <= 4 ? -1 : 0;
    r.nodeNumber = lines.Int16(11, at);

    r.displayOn = -1;
    LogonTimeFromClock(session, at);
    r.timesOn = 1;
    r.lastDateOn = "01-01-80";
  });
}

}  // namespace getsys
