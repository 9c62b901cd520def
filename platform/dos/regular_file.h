#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

// The most a reader takes in one piece (a line, a record, a block): the longest string the
// door holds. A longer line is kOutOfStringSpace without reading further.
inline constexpr size_t kLongestRead = 32767;

// open(2) for a file that may be created: when O_CREAT without O_EXCL loses a race (another
// machine made the file between this client's look-up and its create, so a network volume's
// create says EEXIST), the open is tried again and finds the file. Returns the descriptor or -1
// with errno, as open does.
int OpenOrCreate(const std::string& hostPath, int flags, mode_t createMode);

// Opens `hostPath` (flags O_RDONLY or O_RDWR, O_CREAT allowed) without ever blocking: the open
// is non-blocking, so a FIFO or a device cannot hold it, and only a regular file is kept. The
// descriptor comes back blocking again (O_CLOEXEC). On failure none, with errno set: EISDIR for
// a directory, ENOENT for a FIFO, device or socket (to the door it is no file), or the open's own.
UniqueFd OpenRegularFile(const std::string& hostPath, int flags, mode_t createMode = 0666);

}  // namespace platform
