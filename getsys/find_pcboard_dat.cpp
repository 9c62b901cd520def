/*
 * Works out where PCBOARD.DAT is, reads it up to a cap and hands the bytes to ParsePcboardDat to
 * fill the record. The PCBDAT variable wins; without it the path is built from dropFilePath, so
 * that and dropFileKind must be set first. pcbDatPath is stored before the open and stays set if
 * that throws.
 */
#include "getsys/find_pcboard_dat.h"

#include <algorithm>

#include "getsys/drop_file_helpers.h"
#include "getsys/pcboard_sys_format.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/regular_file.h"
#include "platform/environment.h"
#include "platform/locations.h"

namespace getsys {

namespace {

std::string WithoutLast(std::string_view text, size_t count) {
  // A text shorter than `count` gives "", as the unsigned subtraction would wrap.
  return std::string(text.substr(0, text.size() >= count ? text.size() - count : 0));
}

}  // namespace

void FindPcboardDat(Session& session, const platform::LockWait& wait) {
  constexpr int16_t at = platform::location::kPcbDatLine;
  SessionRecord& record = session.record;
  record.pcbDatPath = session.io.environment.GetOrEmpty("PCBDAT");
  if (record.pcbDatPath.empty()) {
    if (record.dropFileKind == kUsersSys) {
      record.pcbDatPath = WithoutLast(record.dropFilePath, 9) + "PCBOARD.DAT";
    } else {
      // Swaps a three-letter extension: "PCBOARD.SYS" becomes "PCBOARD.DAT". Trailing blanks would
      // shift the cut, hence the trim.
      record.pcbDatPath = WithoutLast(TrimBlanks(record.dropFilePath), 3) + "DAT";
    }
  }
  platform::DosFile file =
      platform::DosFile::Open(session.io.paths, record.pcbDatPath, platform::FileMode::Binary,
                              platform::location::kPcbDatOpen);
  file.ReadFromServer(wait, record.pcbDatPath, at);
  // Every line the parse may take, each at its longest, so a longer one is still seen.
  const size_t most = MostBytesOf(kPcboardDatLines);
  std::string bytes;
  while (bytes.size() < most) {
    const std::string piece =
        file.ReadAt(static_cast<int64_t>(bytes.size()) + 1,
                    std::min(platform::kLongestRead, most - bytes.size()), at);
    bytes += piece;
    if (piece.empty()) break;
  }
  ParsePcboardDat(bytes, file.HostPath(), record);
  file.Close(platform::location::kPcbDatClose);
}

}  // namespace getsys
