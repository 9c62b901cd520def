#pragma once

// The PCBoard parses fed the fuzz input cut into PCBOARD.SYS, PCBOARD.DAT and the user file,
// as the readers hand them over (no drive, no files); what they made of it built back and the
// builds parsed again.

#include <string>
#include <string_view>

#include "getsys/pcboard_layout.h"
#include "getsys/pcboard_sys_format.h"
#include "getsys/session_record.h"
#include "platform/run_time_error.h"

namespace fuzzing {

// Record `number` (1-based) of `length` bytes of a file, as the readers take it; empty when it
// is not wholly in the file (the reader stops there).
inline std::string_view RecordOf(std::string_view file, size_t length, int32_t number) {
  if (number < 1) return {};
  const size_t start = static_cast<size_t>(number - 1) * length;
  return start + length <= file.size() ? file.substr(start, length) : std::string_view();
}

// Parses the PCBoard files of a session of `record.dropFileKind`; false where the reader
// would have stopped (a short file, no caller, a damaged PCBOARD.DAT).
inline bool ParsePcboardFiles(std::string_view pcboardSys, std::string_view pcboardDat,
                              std::string_view userFile, getsys::SessionRecord& record) {
  const std::string_view pcboardRecord =
      RecordOf(pcboardSys, getsys::pcboard_sys::kRecordLength, 1);
  if (pcboardRecord.empty()) return false;
  getsys::ParsePcboardSys(pcboardRecord, "", record);
  if (record.connectSpeed.empty()) return false;
  try {
    getsys::ParsePcboardDat(pcboardDat, "", record);
  } catch (const platform::RunTimeError&) {
    return false;
  }
  const std::string_view callers =
      RecordOf(userFile, getsys::pcb_user::kRecordLength, record.userRecordNumber);
  if (callers.empty()) return false;
  getsys::ParsePcbUserRecord(callers, record);
  return true;
}

// The PCBOARD.SYS and user records built back from `record` and parsed again.
inline void RebuildPcboardFiles(const getsys::SessionRecord& record) {
  getsys::SessionRecord again;
  again.dropFileKind = record.dropFileKind;
  try {
    getsys::ParsePcboardSys(getsys::BuildPcboardSysRecord(record, record.dropFileKind), "", again);
    getsys::ParsePcbUserRecord(getsys::BuildPcbUserRecord(record), again);
  } catch (const platform::RunTimeError&) {
  }
}

}  // namespace fuzzing
