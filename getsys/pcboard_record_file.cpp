/*
 * Reads and writes one fixed-length record of a file, by number, each under a lock. The read takes
 * the server's state first and then the bytes, and insists on a full record; the write locks its
 * span, puts the image and releases. Both close explicitly, so that a failing close is reported at
 * the caller's location.
 */
#include "getsys/pcboard_record_file.h"

#include "platform/dos/dos_file.h"
#include "platform/dos/file_lock.h"
#include "platform/run_time_error.h"

namespace getsys {

std::string ReadFixedRecord(const platform::DosPaths& paths, std::string_view name,
                            int recordLength, int32_t recordNumber, int16_t openLocation,
                            int16_t readLocation, const platform::LockWait& wait) {
  platform::DosFile file =
      platform::DosFile::Open(paths, name, platform::FileMode::Binary, openLocation);
  if (recordNumber < 1) throw platform::RunTimeError{platform::kBadRecordNumber, readLocation};
  // Positions count from 1, the server read's offset from 0: record 3 of 400 bytes is at position
  // 801, offset 800. The cast comes before the multiplication, so a high record number does not
  // overflow 32 bits.
  int64_t position = static_cast<int64_t>(recordNumber - 1) * recordLength + 1;
  file.ReadFromServer(wait, name, readLocation, position - 1, recordLength);
  std::string record = file.ReadAt(position, static_cast<size_t>(recordLength), readLocation);
  if (record.size() != static_cast<size_t>(recordLength)) {
    throw platform::RunTimeError{platform::kInputPastEnd, readLocation};
  }
  file.Close(readLocation);
  return record;
}

void WriteFixedRecord(const platform::DosPaths& paths, std::string_view name, int recordLength,
                      int32_t recordNumber, std::string_view image, int16_t openLocation,
                      int16_t writeLocation, const platform::LockWait& wait, RecordLock span) {
  // Checked before the open, which would create a missing file.
  if (recordNumber < 1) throw platform::RunTimeError{platform::kBadRecordNumber, writeLocation};
  platform::DosFile file =
      platform::DosFile::Open(paths, name, platform::FileMode::Random, openLocation, recordLength);
  // Start 0 with length 0 stands for the whole file; otherwise record 3 of 400 bytes locks 400
  // bytes from offset 800.
  const off_t start =
      span == RecordLock::Record ? static_cast<off_t>(recordNumber - 1) * recordLength : 0;
  const off_t length = span == RecordLock::Record ? recordLength : 0;
  platform::FileLock lock(file.Descriptor(), platform::LockKind::Write, start, length);
  platform::TakeOrReport(lock, wait, name, writeLocation);
  file.PutRecord(recordNumber, image, writeLocation);
  lock.Release();
  file.Close(writeLocation);
}

}  // namespace getsys
