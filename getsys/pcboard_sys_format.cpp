#include "getsys/pcboard_sys_format.h"

#include <cmath>
#include <string>

#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_fields.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

void ParsePcboardSys(std::string_view bytes, std::string_view /*file*/, SessionRecord& record) {
  record.pcboardSysImage = std::string(bytes);
  if (!CopyPcboardSysSpeeds(record)) return;
  CopyPcboardSysFields(record, record.dropFileKind);
}

void ParsePcboardDat(std::string_view bytes, std::string_view file, SessionRecord& record) {
  constexpr int kUserFileLine = 29;
  constexpr int kSysopFlagLine = 78;
  constexpr char kEndOfFile = '\x1a';
  constexpr int16_t at = platform::location::kPcbDatLine;
  size_t next = 0;
  for (int lineNumber = 1; lineNumber <= kPcboardDatLines; ++lineNumber) {
    if (next >= bytes.size() || bytes[next] == kEndOfFile) {
      throw platform::RunTimeError{platform::kInputPastEnd, at, std::string(file)};
    }
    // Lines are taken as they stand (not trimmed).
    std::string line;
    while (next < bytes.size() && bytes[next] != kEndOfFile) {
      const char c = bytes[next++];
      if (c == '\n') break;
      if (c == '\r') {
        if (next < bytes.size() && bytes[next] == '\n') ++next;
        break;
      }
      if (line.size() == kLongestText) {
        throw platform::RunTimeError{platform::kOutOfStringSpace, at, std::string(file)};
      }
      line += c;
    }
    if (lineNumber == kUserFileLine) {
      record.pcbUsersPath = std::move(line);
    } else if (lineNumber == kSysopFlagLine) {
      // The BBS marks the sysop's node with -1 here; a flag already set in PCBOARD.SYS wins.
      const bool flagBlank = record.sysopFlag.empty() || record.sysopFlag == " ";
      if (flagBlank && std::nearbyint(LeadingNumber(line)) == -1.0) record.sysopFlag = "X";
    }
  }
}

void ParsePcbUserRecord(std::string_view bytes, SessionRecord& record) {
  record.pcbUserImage = std::string(bytes);
  CopyPcbUserFields(record, record.dropFileKind);
}

}  // namespace getsys
