#include "platform/dos/shared_volume.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

namespace {

// The kinds whose bytes live on this machine: one page cache for every process, a write
// error seen by the write or at the latest by fsync on this machine.
bool IsLocalKind(unsigned long type) {
  constexpr unsigned long kXfs = 0x58465342;
  constexpr unsigned long kZfs = 0x2FC12FC1;
  constexpr unsigned long kF2fs = 0xF2F52010;
  constexpr unsigned long kJfs = 0x3153464A;
  constexpr unsigned long kBcachefs = 0xCA451A4E;
  constexpr unsigned long kExfat = 0x2011BAB0;
  constexpr unsigned long kNtfs3 = 0x7366746E;
  constexpr unsigned long kVfat = 0x4D44;
  constexpr unsigned long kNilfs = 0x3434;
  constexpr unsigned long kNtfs = 0x5346544E;
  constexpr unsigned long kHfsPlus = 0x482B;
  switch (type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case kXfs:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case kZfs:
    case kF2fs:
    case kJfs:
    case REISERFS_SUPER_MAGIC:
    case kBcachefs:
    case kExfat:
    case kNtfs:
    case kNtfs3:
    case kVfat:
    case kNilfs:
    case kHfsPlus:
    case ISOFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
      return true;
    default:
      return false;
  }
}

constexpr size_t kDirectAlignment = 4096;

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

// Direct I/O on a second descriptor of the same file: the client's page cache is not asked.
// Returns -1 with errno when the file system takes no direct I/O.
ssize_t ReadDirect(int fd, off_t offset, size_t count, std::string& bytes) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const UniqueFd directFd(open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NONBLOCK));
  const int direct = directFd.Get();
  if (direct < 0) return -1;
  const off_t alignedStart = offset - offset % static_cast<off_t>(kDirectAlignment);
  const size_t lead = static_cast<size_t>(offset - alignedStart);
  const size_t span = (lead + count + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
  std::unique_ptr<void, FreeDeleter> buffer(std::aligned_alloc(kDirectAlignment, span));
  if (!buffer) {
    errno = ENOMEM;
    return -1;
  }
  size_t done = 0;
  int error = 0;
  while (done < span) {
    const ssize_t got = pread(direct, static_cast<char*>(buffer.get()) + done, span - done,
                              alignedStart + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    if (done % kDirectAlignment != 0) break;  // a short read is the end of the file
  }
  if (error != 0) {
    errno = error;
    return -1;
  }
  const char* data = static_cast<const char*>(buffer.get());
  bytes.assign(data + std::min(lead, done), done > lead ? std::min(done - lead, count) : 0);
  return static_cast<ssize_t>(bytes.size());
}

}  // namespace

bool OnLocalDisk(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return false;
  return IsLocalKind(static_cast<unsigned long>(info.f_type));
}

int LengthOnServer(int fd, off_t& length) {
  struct statx info {};
  // A forced sync makes FUSE and NFS ask for the attributes rather than answer from the
  // kernel's cache.
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &info) == 0) {
    length = static_cast<off_t>(info.stx_size);
  } else {
    struct stat plain {};
    if (fstat(fd, &plain) != 0) return errno;
    length = plain.st_size;
  }
  if (OnLocalDisk(fd)) return 0;
  // A FUSE client may still answer from a cache of its own (GlusterFS's metadata cache): what
  // the server holds past that length is read directly.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const UniqueFd reading(open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (reading.Get() < 0) return 0;
  constexpr size_t kProbe = 64 * 1024;
  std::string beyond;
  while (ReadDirect(reading.Get(), length, kProbe, beyond) > 0) {
    length += static_cast<off_t>(beyond.size());
    if (beyond.size() < kProbe) break;
  }
  return 0;
}

int ReadFromServer(int fd, off_t offset, size_t count, std::string& bytes) {
  bytes.clear();
  if (count == 0) return 0;
  if (!OnLocalDisk(fd)) {
    if (ReadDirect(fd, offset, count, bytes) >= 0) return 0;
    if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
    // No direct I/O here: what this machine cached of the range goes first.
    posix_fadvise(fd, offset, static_cast<off_t>(count), POSIX_FADV_DONTNEED);
  }
  bytes.resize(count);
  size_t done = 0;
  while (done < count) {
    const ssize_t got =
        pread(fd, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      bytes.clear();
      return error;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return 0;
}

}  // namespace platform
