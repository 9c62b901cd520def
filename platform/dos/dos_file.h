#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/regular_file.h"

namespace platform {

class DosPaths;
struct LockWait;

enum class FileMode {
  Input,   // sequential reading of text
  Random,  // fixed-length records, 1-based record numbers; created when missing
  Binary,  // bytes at 1-based positions, read only
};

// A file opened the DOS way: by a DOS or host name (resolved through DosPaths), shared (no
// locks), closed by its destructor. Every failure throws RunTimeError with the door's error
// number and the caller's location. The file must be a regular file: a FIFO, device or
// socket is kFileNotFound at once, a directory kPathFileAccessError.
class DosFile {
 public:
  static DosFile Open(const DosPaths& paths, std::string_view name, FileMode mode, int16_t location,
                      int recordLength = 128);
  DosFile(DosFile&& other) noexcept = default;
  DosFile& operator=(DosFile&& other) noexcept = default;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Input: true at the physical end of the file or at a Ctrl-Z (code 26).
  bool AtEnd();
  // Input: one line without its end (CR LF, CR or LF). Past the end: kInputPastEnd; a line
  // longer than kLongestRead bytes: kOutOfStringSpace, read no further.
  std::string ReadLine(int16_t location);

  // Random: writes the record `recordNumber` (1-based; below 1 is kBadRecordNumber) in place,
  // padded with NUL or cut to the record length.
  void PutRecord(int32_t recordNumber, std::string_view record, int16_t location);

  // Binary and Random: the file's length in bytes.
  int64_t Length();
  // Binary: up to `count` bytes from the 1-based `position`; `count` over kLongestRead is
  // kOutOfStringSpace.
  std::string ReadAt(int64_t position, size_t count, int16_t location);

  // Input and Binary, before the first read: from here on the file is read as its server has
  // it, past this machine's cache (a file a node on another machine may have changed: the
  // PCBoard files), under a read lock on bytes [start, start + length) (length 0: to the end),
  // held until the file is closed. The lock is waited for as TakeOrReport does for `shownName`.
  void ReadFromServer(const LockWait& wait, std::string_view shownName, int16_t location,
                      int64_t start = 0, int64_t length = 0);

  // Closes now, reporting a failure of the last write (disk full) as an error.
  void Close(int16_t location);
  const std::string& HostPath() const { return hostPath_; }
  // For a FileLock on a record's bytes.
  int Descriptor() const { return fd_.Get(); }

 private:
  DosFile(UniqueFd fd, std::string hostPath, FileMode mode, int recordLength, bool readOnly);
  bool FillBuffer(int16_t location);

  UniqueFd fd_;
  std::string hostPath_;
  FileMode mode_ = FileMode::Input;
  int recordLength_ = 128;
  std::string buffer_;
  size_t bufferPos_ = 0;
  bool endOfData_ = false;
  bool readOnly_ = false;  // a Random file the door may read but not change
  bool fromServer_ = false;
  int64_t readOffset_ = 0;  // of an Input file read from its server
};

// Writes `contents` to `name` (through symbolic links: the file they lead to is written) in
// full in a new file of the same directory and renames it over the old one, keeping its mode,
// owner and group, so a crash or a full disk never leaves a truncated file behind: on failure
// the old file stays whole and RunTimeError is thrown. Leftover new files of write-backs that
// were killed are removed first. Where a rename cannot replace the old file as it is (other hard
// links, a directory the door may not write, a file mounted on its own, an owner that cannot be
// kept) the old file is rewritten in place instead: whole, cut to length, flushed to disk, but
// not safe against a crash midway. Only a regular file is ever replaced (else
// kPathFileAccessError).
void ReplaceFileAtomically(const DosPaths& paths, std::string_view name, std::string_view contents,
                           int16_t location);

// True when `name` is a regular file that can be opened for reading; never throws.
bool CanOpenForReading(const DosPaths& paths, std::string_view name);

}  // namespace platform
