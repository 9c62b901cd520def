/*
 * Reads and writes regular host files under DOS names, through one descriptor per open file. Open
 * resolves the name and fixes the mode, and most methods refuse a mode they do not serve. Line
 * reading goes through FillBuffer, which shares the buffer, its position and the end flag with
 * AtEnd and ReadLine, while PutRecord and ReadAt work at explicit offsets and leave that state
 * alone. ReadFromServer has to come before the first read, because its own offset starts at 0 and
 * bytes already buffered would still be handed out.
 */
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/regular_file.h"
#include "platform/dos/shared_volume.h"
#include "platform/run_time_error.h"

namespace platform {

namespace {

constexpr char kCtrlZ = 26;

// ENOENT alone cannot tell a missing file from a missing directory, so the flag from Resolve
// decides between them.
[[noreturn]] void ThrowOpenError(int err, bool directoryExists, int16_t location,
                                 const std::string& file) {
  if (err == ENOENT && !directoryExists) throw RunTimeError{kPathNotFound, location, file};
  ThrowErrno(err, location, file);
}

}  // namespace

DosFile DosFile::Open(const DosPaths& paths, std::string_view name, FileMode mode, int16_t location,
                      int recordLength) {
  DosPaths::Resolved target;
  try {
    target = paths.Resolve(name, location);
  } catch (RunTimeError& error) {
    // Resolve throws without a file name, so NameFile is given the name as the caller wrote it;
    // the bare throw then passes on that same error object.
    NameFile(error, name);
    throw;
  }
  const std::string& file = target.hostPath;
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Input:
    case FileMode::Binary:
      flags |= O_RDONLY;
      break;
    case FileMode::Random:
      // O_CREAT makes a missing file but not a missing directory, so a Random open can still end
      // in kPathNotFound.
      flags |= O_RDWR | O_CREAT;
      break;
  }
  // Only a regular file: a FIFO or device in its place never blocks the door.
  UniqueFd fd = OpenRegularFile(target.hostPath, flags);
  bool readOnly = false;
  if (!fd.IsOpen() && mode == FileMode::Random && (errno == EACCES || errno == EROFS)) {
    // A read-only user file can still be read record by record.
    fd = OpenRegularFile(target.hostPath, O_RDONLY);
    readOnly = fd.IsOpen();
  }
  if (!fd.IsOpen() && errno == EISDIR) throw RunTimeError{kPathFileAccessError, location, file};
  if (!fd.IsOpen()) ThrowOpenError(errno, target.directoryExists, location, file);
  if (recordLength < 1) recordLength = 128;
  if (static_cast<size_t>(recordLength) > kLongestRead) {
    throw RunTimeError{kOutOfStringSpace, location, file};
  }
  return DosFile(std::move(fd), target.hostPath, mode, recordLength, readOnly);
}

DosFile::DosFile(UniqueFd fd, std::string hostPath, FileMode mode, int recordLength, bool readOnly)
    : fd_(std::move(fd)),
      hostPath_(std::move(hostPath)),
      mode_(mode),
      recordLength_(recordLength),
      readOnly_(readOnly) {}

// True means at least one unread byte stands at bufferPos_, so callers may index the buffer
// without another check. Once endOfData_ is set it stays set, and nothing more is read.
bool DosFile::FillBuffer(int16_t location) {
  if (endOfData_) return false;
  if (bufferPos_ < buffer_.size()) return true;
  bufferPos_ = 0;
  if (fromServer_) {
    // The qualifier is needed because the member of the same name hides the free function. The
    // offset advances by what arrived: after a full first block of 8192 bytes, the next request
    // starts at 8192.
    if (int error =
            platform::ReadFromServer(fd_.Get(), static_cast<off_t>(readOffset_), 8192, buffer_);
        error != 0) {
      buffer_.clear();
      ThrowErrno(error, location);
    }
    readOffset_ += static_cast<int64_t>(buffer_.size());
    if (buffer_.empty()) endOfData_ = true;
    return !buffer_.empty();
  }
  buffer_.resize(8192);
  for (;;) {
    ssize_t got = read(fd_.Get(), buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Without this, the 8192 bytes just made by resize would pass for unread data on the next
      // call.
      buffer_.clear();
      ThrowErrno(errno, location, hostPath_);
    }
    buffer_.resize(static_cast<size_t>(got));
    break;
  }
  if (buffer_.empty()) {
    endOfData_ = true;
    return false;
  }
  return true;
}

// Only peeks: the byte stays in the buffer for ReadLine. A Ctrl-Z ends the file for good, even
// when more bytes follow it.
bool DosFile::AtEnd() {
  if (mode_ != FileMode::Input) throw RunTimeError{kBadFileMode, 0, hostPath_};
  if (!FillBuffer(0)) return true;
  if (buffer_[bufferPos_] == kCtrlZ) {
    endOfData_ = true;
    return true;
  }
  return false;
}

std::string DosFile::ReadLine(int16_t location) {
  if (mode_ != FileMode::Input) throw RunTimeError{kBadFileMode, location, hostPath_};
  // Tested before the loop so that an empty line and the end of the file stay distinct: a lone CR
  // LF returns an empty string, while no data at all throws.
  if (!FillBuffer(location) || buffer_[bufferPos_] == kCtrlZ) {
    endOfData_ = true;
    throw RunTimeError{kInputPastEnd, location, hostPath_};
  }
  std::string line;
  while (FillBuffer(location)) {
    char c = buffer_[bufferPos_];
    // Text before the Ctrl-Z still counts as a line: "AB" followed by code 26 returns "AB", and
    // the next call throws kInputPastEnd.
    if (c == kCtrlZ) {
      endOfData_ = true;
      break;
    }
    ++bufferPos_;
    if (c == '\n') break;
    if (c == '\r') {
      // The CR may be the last byte of a block, so FillBuffer fetches the next one before the LF
      // is looked for. Otherwise that LF would show up as an extra empty line.
      if (FillBuffer(location) && buffer_[bufferPos_] == '\n') ++bufferPos_;
      break;
    }
    // A line longer than a string holds is refused here, before more of it is read.
    if (line.size() == kLongestRead) throw RunTimeError{kOutOfStringSpace, location, hostPath_};
    line += c;
  }
  return line;
}

void DosFile::PutRecord(int32_t recordNumber, std::string_view record, int16_t location) {
  if (mode_ != FileMode::Random) throw RunTimeError{kBadFileMode, location, hostPath_};
  if (recordNumber < 1) throw RunTimeError{kBadRecordNumber, location, hostPath_};
  if (readOnly_) throw RunTimeError{kPermissionDenied, location, hostPath_};
  std::string image(record.substr(0, static_cast<size_t>(recordLength_)));
  image.resize(static_cast<size_t>(recordLength_), '\0');
  // Widened before multiplying, so large record numbers do not overflow an int. Record 3 of length
  // 128 starts at (3 - 1) * 128 = 256.
  off_t offset = static_cast<off_t>(recordNumber - 1) * recordLength_;
  size_t done = 0;
  while (done < image.size()) {
    // A write may take only part of the record, so each round goes on from the bytes already done.
    ssize_t put = pwrite(fd_.Get(), image.data() + done, image.size() - done,
                         offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) ThrowErrno(errno, location, hostPath_);
    // Zero bytes written would otherwise repeat this loop forever.
    if (put == 0) throw RunTimeError{kDiskFull, location, hostPath_};
    done += static_cast<size_t>(put);
  }
}

int64_t DosFile::Length() {
  if (fromServer_) {
    off_t length = 0;
    if (int error = LengthOnServer(fd_.Get(), length); error != 0) ThrowErrno(error, 0);
    return length;
  }
  struct stat info {};
  if (fstat(fd_.Get(), &info) != 0) ThrowErrno(errno, 0, hostPath_);
  return info.st_size;
}

// A range that runs past the end gives a shorter string, and one that starts past it an empty
// string; neither is an error.
std::string DosFile::ReadAt(int64_t position, size_t count, int16_t location) {
  if (mode_ != FileMode::Binary && mode_ != FileMode::Random) {
    throw RunTimeError{kBadFileMode, location, hostPath_};
  }
  if (position < 1) throw RunTimeError{kBadRecordNumber, location, hostPath_};
  // Checked before the string is allocated, so an oversized count costs no memory.
  if (count > kLongestRead) throw RunTimeError{kOutOfStringSpace, location, hostPath_};
  std::string bytes(count, '\0');
  if (fromServer_) {
    if (int error =
            platform::ReadFromServer(fd_.Get(), static_cast<off_t>(position - 1), count, bytes);
        error != 0) {
      ThrowErrno(error, location);
    }
    return bytes;
  }
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd_.Get(), bytes.data() + done, count - done,
                        static_cast<off_t>(position - 1 + static_cast<int64_t>(done)));
    // An interrupted read has moved no data, so the same range is simply asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(errno, location, hostPath_);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void DosFile::ReadFromServer(const LockWait& wait, std::string_view shownName, int16_t location,
                             int64_t start, int64_t length) {
  if (mode_ != FileMode::Input && mode_ != FileMode::Binary) {
    throw RunTimeError{kBadFileMode, location};
  }
  // The lock is taken before fromServer_ is set, so an exception while waiting leaves the file in
  // plain reading.
  FileLock lock(fd_.Get(), LockKind::Read, static_cast<off_t>(start), static_cast<off_t>(length));
  TakeOrReport(lock, wait, shownName, location);
  // The lock object is local to this method, but the lock has to last as long as the descriptor.
  lock.KeepUntilClose();
  fromServer_ = true;
}

void DosFile::Close(int16_t location) {
  // On Linux the descriptor is already released when close reports EINTR, so that is not treated
  // as a failure.
  if (int error = fd_.Close(); error != 0 && error != EINTR) ThrowErrno(error, location, hostPath_);
}

bool CanOpenForReading(const DosPaths& paths, std::string_view name) {
  try {
    // The descriptor is a temporary that closes at the end of this statement; a name that cannot
    // be resolved counts as not readable.
    return OpenRegularFile(paths.HostPath(name, 0), O_RDONLY).IsOpen();
  } catch (const RunTimeError&) {
    return false;
  }
}

}  // namespace platform
