#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class DosPaths;
struct LockWait;

struct AppendOptions {
  // Off only where a test shows that the lock alone keeps records whole, as it must on a
  // network file system, where O_APPEND is not atomic across machines.
  bool appendFlag = true;
  // How the file's lines end: CR LF in the DOS files, LF in a Linux log.
  std::string_view lineEnd = "\r\n";
};

// The one way records are added to the shared text files every node writes (TALVERN.BAT,
// TALVERN.LOG, LINTEL.ERR, KESTRIDE.LOG): the file `name` (created when missing) is
// write-locked whole (see FileLock: a bounded wait, error 70 past it), its end found, `record`
// written there whole, and the lock released. A record that cannot be written whole (disk
// full: error 61) is taken back, the file cut to its length before the append, so the next
// record starts on a fresh line. Failures throw RunTimeError at `location`.
void AppendRecord(const DosPaths& paths, std::string_view name, std::string_view record,
                  int16_t location, const LockWait& wait, AppendOptions options = {});

}  // namespace platform
