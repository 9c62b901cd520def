#include "getsys/find_pcboard_dat.h"

#include <cmath>

#include "display/error_trap.h"
#include "display/session_lock_wait.h"
#include "getsys/drop_file_helpers.h"
#include "platform/dos/dos_file.h"
#include "platform/environment.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

constexpr int kUserFileLine = 29;
constexpr int kSysopFlagLine = 78;
// The BBS writes at least this many lines; a shorter file is damaged.
constexpr int kLastLineRead = 119;

std::string WithoutLast(std::string_view text, size_t count) {
  return std::string(text.substr(0, text.size() >= count ? text.size() - count : 0));
}

}  // namespace

void FindPcboardDat(Session& session) {
  display::WithErrorTrap(session, [&] {
    SessionRecord& record = session.record;
    record.pcbDatPath = session.io.environment.GetOrEmpty("PCBDAT");
    if (record.pcbDatPath.empty()) {
      if (record.dropFileKind == kUsersSys) {
        record.pcbDatPath = WithoutLast(record.dropFilePath, 9) + "PCBOARD.DAT";
      } else {
        record.pcbDatPath = WithoutLast(TrimBlanks(record.dropFilePath), 3) + "DAT";
      }
    }
    platform::DosFile file =
        platform::DosFile::Open(session.io.paths, record.pcbDatPath, platform::FileMode::Input,
                                platform::location::kPcbDatOpen);
    file.ReadFromServer(display::SessionLockWait(session), record.pcbDatPath,
                        platform::location::kPcbDatLine);
    // Lines are taken as they stand (not trimmed); reading past the end is error 62.
    for (int lineNumber = 1; lineNumber <= kLastLineRead; ++lineNumber) {
      std::string line = file.ReadLine(platform::location::kPcbDatLine);
      if (line.size() > kLongestText) {
        throw platform::RunTimeError{platform::kOutOfStringSpace, platform::location::kPcbDatLine};
      }
      if (lineNumber == kUserFileLine) {
        record.pcbUsersPath = std::move(line);
      } else if (lineNumber == kSysopFlagLine) {
        // The BBS marks the sysop's node with -1 here; a flag already set in PCBOARD.SYS wins.
        bool flagBlank = record.sysopFlag.empty() || record.sysopFlag == " ";
        if (flagBlank && std::nearbyint(LeadingNumber(line)) == -1.0) record.sysopFlag = "X";
      }
    }
    file.Close(platform::location::kPcbDatClose);
  });
}

}  // namespace getsys
