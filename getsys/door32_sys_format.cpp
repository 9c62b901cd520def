#include "getsys/door32_sys_format.h"

#include "getsys/text_drop_file.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

namespace location = platform::location;

constexpr int16_t kCommLocal = 0;
constexpr int16_t kCommTelnet = 2;
constexpr size_t kMinutesLeftLine = 9;
// How much of a line from the file a message quotes.
constexpr size_t kQuoted = 20;

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text.substr(0, kQuoted)) + "\"";
}

// Stricter than a number conversion: a sign, a blank or an empty text fails, so "-1" and " 5" are
// refused.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Lines count from 1, so n must not be 0. The empty string is static because a reference to it is
// returned.
const std::string& LineOf(const SessionRecord& record, size_t n) {
  static const std::string kEmpty;
  return n <= record.door32SysLines.size() ? record.door32SysLines[n - 1] : kEmpty;
}

// A whole number 0-2 and nothing else: a word or an empty line is no comm type (-1).
int16_t CommTypeOf(const DropFileLines& lines) {
  const std::string& text = lines.Line(1);
  // Four digits at most keep the value within 9999, so the 16-bit conversion cannot overflow and
  // "70000" is a bad comm type rather than an overflow error.
  return AllDigits(text) && text.size() <= 4 ? lines.Int16(1, location::kDoor32SysReader) : -1;
}

}  // namespace

void ParseDoor32Sys(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = location::kDoor32SysReader;
  const DropFileLines lines = SplitDropFileLines(bytes, file, kDoor32SysLines, at, r.dropFileText);
  // Filled before the checks below, because the fault messages quote these lines after a throw.
  // Clearing first drops the lines of an earlier parse.
  r.door32SysLines.clear();
  for (int n = 1; n <= lines.Count(); ++n) r.door32SysLines.push_back(lines.Line(n));
  if (lines.Count() < kDoor32SysLines) {
    throw platform::RunTimeError{platform::kInputPastEnd, location::kDoor32ShortFile};
  }
  const int16_t commType = CommTypeOf(lines);
  if (commType < kCommLocal || commType > kCommTelnet) {
    throw platform::RunTimeError{platform::kIllegalFunctionCall, location::kDoor32CommType};
  }
  if (commType == kCommLocal) {
    r.commPort = 0;
    r.connectSpeed = "LOCAL";
  } else {
    const std::string& handle = lines.Line(2);
    // Nine digits at most (999999999) fit an int, which Door32LineOf relies on when it calls
    // std::stoi.
    if (!AllDigits(handle) || handle.size() > 9) {
      throw platform::RunTimeError{platform::kIllegalFunctionCall, location::kDoor32HandleNumber};
    }
    r.commPort = 1;
    r.connectSpeed = lines.Line(3);
  }
  if (bytes.size() >= kDoor32SysTooLong) {
    throw platform::RunTimeError{platform::kOutOfStringSpace, at};
  }
  r.door32SysBytes = std::string(bytes);

  r.commPortText = "COM" + std::to_string(r.commPort) + ":";
  r.portSpeed = r.connectSpeed;
  r.bbsName = lines.Line(4);
  r.userRecordNumber = lines.Int16(5, at);
  r.isSysop = r.userRecordNumber == 1 ? 1 : 0;
  r.userName = lines.Line(6);
  const size_t blank = r.userName.find(' ');
  // A one-word name leaves firstName as it was.
  if (blank != std::string::npos) r.firstName = r.userName.substr(0, blank);
  r.aliasName = lines.Line(7);
  r.securityLevel = lines.Int32(8, at);
  r.minutesAtStart = lines.Int16(9, at);
  r.graphicsText = lines.Line(10);
  const int16_t emulation = lines.Int16(10, at);
  // Emulations 1 to 4 count as ANSI; 0 or a number outside that range does not.
  r.ansiGraphics = emulation >= 1 && emulation <= 4 ? -1 : 0;
  r.nodeNumber = lines.Int16(11, at);

  // None of these three comes from the file's lines, so they get fixed values.
  r.displayOn = -1;
  r.timesOn = 1;
  r.lastDateOn = "01-01-80";
}

std::optional<Door32Line> Door32LineOf(const SessionRecord& record) {
  const std::string& commType = LineOf(record, 1);
  const std::string& handle = LineOf(record, 2);
  // The handle is checked again because a record may arrive here without a successful parse, and
  // std::stoi would throw on other text.
  if (record.commPort == 0 || !AllDigits(handle) || handle.size() > 9) return std::nullopt;
  return Door32Line{std::stoi(handle), NumberToInt16(commType, 0) == kCommTelnet};
}

std::optional<std::string> Door32FaultText(const SessionRecord& record, int16_t faultLocation) {
  switch (faultLocation) {
    case location::kDoor32ShortFile:
      // Seven stored lines give "the file has 7 lines of the 11 it needs".
      return "the file has " + std::to_string(record.door32SysLines.size()) + " lines of the " +
             std::to_string(kDoor32SysLines) + " it needs";
    case location::kDoor32CommType:
      return "the comm type " + Quoted(LineOf(record, 1)) +
             " is not 0 (local), 1 (serial) or 2 (telnet)";
    case location::kDoor32HandleNumber:
      return "the comm handle " + Quoted(LineOf(record, 2)) + " is not a number";
    case location::kDoor32HandleClosed:
      return "the comm handle " + LineOf(record, 2) +
             " is not an open descriptor the door was given";
    default:
      return std::nullopt;
  }
}

std::string WithLineReplaced(std::string_view bytes, size_t lineNumber, std::string_view text) {
  // Lines end as the reader ends them: CR LF, a lone CR or LF, or the end-of-file mark.
  size_t start = 0;
  for (size_t n = 1; n < lineNumber; ++n) {
    const size_t end = bytes.find_first_of("\r\n\x1a", start);
    // The file ends before the wanted line, so it goes back unchanged.
    if (end == std::string_view::npos || bytes[end] == '\x1a') return std::string(bytes);
    start = end + 1;
    // A CR LF pair is one line end; without this step its LF would count as an extra empty line.
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  if (start >= bytes.size() || bytes[start] == '\x1a') return std::string(bytes);
  size_t end = bytes.find_first_of("\r\n\x1a", start);
  // The last line may have no line end; then the replacement runs to the end of the bytes.
  if (end == std::string_view::npos) end = bytes.size();
  std::string replaced(bytes.substr(0, start));
  replaced += text;
  replaced += bytes.substr(end);
  return replaced;
}

std::string BuildDoor32Sys(const SessionRecord& r) {
  if (!r.door32SysBytes.empty()) {
    return WithLineReplaced(r.door32SysBytes, kMinutesLeftLine, PlainNumber(r.minutesLeft));
  }
  TextDropFile file;
  for (size_t n = 1; n <= r.door32SysLines.size(); ++n) {
    file.Add(n == kMinutesLeftLine ? PlainNumber(r.minutesLeft) : r.door32SysLines[n - 1]);
  }
  return file.Contents(r.dropFileText);
}

}  // namespace getsys
