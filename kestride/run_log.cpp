/*
 * Builds the framed records that mark the start and the end of a run, and appends them to the run
 * log. Both kinds go through Record, which puts a word and the date and time line between two
 * equal rules. The text is finished before AppendRunRecord passes it on, so one call writes one
 * whole record.
 */
#include "kestride/run_log.h"

#include <sys/stat.h>

#include "platform/dos/append_record.h"
#include "platform/dos/dos_path.h"
#include "platform/run_time_error.h"

namespace kestride {

namespace {

constexpr size_t kPrintZoneWidth = 14;
constexpr char kLowerHalfBlock = '\xDC';
constexpr std::string_view kLineEnd = "\r\n";

// Blanks up to the start of the next print zone: between 1 and 14 of them.
void NextPrintZone(std::string& line) {
  // A 15-character "DATE MM-DD-YYYY" gets 14 - 15 % 14 = 13 blanks, so what follows starts after
  // 28 characters.
  line.append(kPrintZoneWidth - line.size() % kPrintZoneWidth, ' ');
}

std::string Record(char rule, size_t ruleLength, std::string_view word,
                   const platform::WallTime& time) {
  const std::string ruleLine(ruleLength, rule);
  const std::string dateTimeLine = DateTimeLine(time);
  std::string record;
  for (std::string_view line : {std::string_view(ruleLine), word, std::string_view(dateTimeLine),
                                std::string_view(ruleLine)}) {
    record += line;
    record += kLineEnd;
  }
  return record;
}

}  // namespace

std::string DateTimeLine(const platform::WallTime& time) {
  std::string line = "DATE " + platform::DateText(time);
  NextPrintZone(line);
  line += "TIME " + platform::TimeText(time);
  return line;
}

std::string StartRecord(const platform::WallTime& time) {
  return Record(kLowerHalfBlock, 75, "STARTED", time);
}

std::string EndRecord(const platform::WallTime& time) {
  return Record('-', 77, "FINISHED", time);
}

void AppendRunRecord(const platform::DosPaths& paths, std::string_view record, int16_t location,
                     const platform::LockWait& wait) {
  platform::AppendRecord(paths, kRunLogName, record, location, wait);
}

bool RunLogIsADirectory(const platform::DosPaths& paths) {
  try {
    // A path that cannot be resolved or examined counts as no directory, leaving the caller to
    // report its original error.
    struct stat info {};
    const std::string hostPath = paths.HostPath(kRunLogName, 0);
    return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  } catch (const platform::RunTimeError&) {
    return false;
  }
}

}  // namespace kestride
