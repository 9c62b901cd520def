/*
 * Counts file writes by watching directories with inotify. The constructor sets one watch per
 * directory, and the kernel queues events from then on. Of(), Counts() and Events() first call
 * Take(), which moves the queued events into writes_. That list only grows, so an answer covers
 * the time since construction, not since the last call.
 */
#include "tests/support/file_writes.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace testsupport {

FileWrites::FileWrites(const std::vector<std::string>& directories)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  EXPECT_GE(fd_.Get(), 0) << "inotify_init1: " << std::strerror(errno);
  for (const std::string& directory : directories) {
    const int wd = inotify_add_watch(fd_.Get(), directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    EXPECT_GE(wd, 0) << "inotify on " << directory << ": " << std::strerror(errno);
    directories_[wd] = directory;
  }
}

void FileWrites::Take() {
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends
  // instead of waiting.
  for (ssize_t got; fd_.IsOpen() && (got = read(fd_.Get(), buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) {
        writes_.push_back({directories_[event->wd], event->name, (event->mask & IN_MOVED_TO) != 0});
      }
      // Events vary in size: len counts the name with its padding, so this step lands on the next
      // header.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

int FileWrites::Of(std::string_view name) {
  Take();
  return static_cast<int>(std::count_if(writes_.begin(), writes_.end(),
                                        [&](const Write& write) { return write.name == name; }));
}

std::map<std::string, int> FileWrites::Counts() {
  Take();
  std::map<std::string, int> counts;
  for (const Write& write : writes_) {
    const std::string path = write.directory + "/" + write.name;
    // Existence is tested now, not at the event: a.tmp written and then renamed to a leaves only
    // a, with count 1.
    if (std::filesystem::exists(path)) ++counts[path];
  }
  return counts;
}

std::vector<std::string> FileWrites::Events() {
  Take();
  std::vector<std::string> events;
  for (const Write& write : writes_)
    events.push_back((write.moved ? "moved " : "written ") + write.name);
  return events;
}

}  // namespace testsupport
