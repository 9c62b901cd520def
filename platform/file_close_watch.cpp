#include "platform/file_close_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

FileCloseWatch::FileCloseWatch() : notify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

int FileCloseWatch::Add(int fd) {
  if (!notify_.IsOpen()) return -1;
  // The descriptor's link reaches the file even when it was renamed or removed since.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(notify_.Get(), self.c_str(), IN_CLOSE_WRITE);
}

void FileCloseWatch::Remove(int handle) {
  if (handle >= 0) inotify_rm_watch(notify_.Get(), handle);
}

void FileCloseWatch::Forget() {
  if (!notify_.IsOpen()) return;
  // Events of a watched file carry no name: the buffer holds a whole number of them.
  alignas(inotify_event) char events[sizeof(inotify_event) * 64];
  for (;;) {
    const ssize_t got = read(notify_.Get(), events, sizeof events);
    if (got < 0 && errno == EINTR) continue;
    if (got < static_cast<ssize_t>(sizeof events)) return;
  }
}

}  // namespace platform
