#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// What a file on a volume that other machines share needs beyond a local one. On a disk of
// this machine every process sees one page cache; on a network or FUSE file system each client
// keeps its own cache of the file's bytes and attributes, and learns of a full server disk
// only when it sends what it wrote.

// True when `fd` lies on a disk of this machine (ext2-4, XFS, Btrfs, tmpfs, overlayfs and the
// other local kinds); false on anything else (NFS, SMB, FUSE, CephFS, 9p, cluster file systems)
// and when the kind cannot be told.
bool OnLocalDisk(int fd);

// The file's length as its server has it now: on a file system that caches attributes the
// client's idea is refreshed first. Returns 0 or the errno.
int LengthOnServer(int fd, off_t& length);

// Up to `count` bytes at `offset`, as the file's server has them: on a volume other machines
// share, past this machine's cache (direct I/O, else the cached pages dropped before the read).
// Fewer bytes at the end of the file. Returns 0 or the errno.
int ReadFromServer(int fd, off_t offset, size_t count, std::string& bytes);

}  // namespace platform
