#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class DosPaths;
struct LockWait;
}  // namespace platform

namespace getsys {

// Reads record `recordNumber` (1-based) of `recordLength` bytes from the file `name`, opened
// for reading only and shared, so a missing file is reported (error 53) rather than created.
// The record is read under its read lock (waited for as `wait` says) as the file's server has
// it, since a node on another machine may have changed it. A record number below 1 is error
// 63, a record not wholly in the file error 62 (at `readLocation`); the file cannot be opened:
// its error at `openLocation`.
std::string ReadFixedRecord(const platform::DosPaths& paths, std::string_view name,
                            int recordLength, int32_t recordNumber, int16_t openLocation,
                            int16_t readLocation, const platform::LockWait& wait);

// What a record write locks: the record's own bytes (a file other nodes write their records
// into at the same time) or the whole file (one node's file, rewritten).
enum class RecordLock { Record, WholeFile };

// Writes `image` in place as record `recordNumber` of `recordLength` bytes, under a write
// lock (see FileLock: a bounded wait, error 70 past it, at `writeLocation`); the rest of the
// file is not touched. A failing close (disk full) is reported at `writeLocation` too.
void WriteFixedRecord(const platform::DosPaths& paths, std::string_view name, int recordLength,
                      int32_t recordNumber, std::string_view image, int16_t openLocation,
                      int16_t writeLocation, const platform::LockWait& wait,
                      RecordLock span = RecordLock::Record);

}  // namespace getsys
