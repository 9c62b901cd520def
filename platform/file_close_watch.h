#pragma once

#include "platform/input_source.h"
#include "platform/unique_fd.h"

namespace platform {

// Wakes a wait when another opener of a watched file closes it: how a node holding a shared
// file's lock lets go of it (an append releases its lock and closes the file), so a lock
// waiter tries again at once instead of at its next pause. Only this machine's closes are
// seen: on a network file system another machine's release still waits for the pause. One per
// program, made by its wait (making and closing one costs milliseconds). Without an inotify
// instance to be had, or without /proc, it never wakes a wait, and the pauses alone bound it.
class FileCloseWatch final : public InputSource {
 public:
  FileCloseWatch();

  // Starts watching the file open on `fd`; the handle for Remove(), or -1 when it cannot be
  // watched.
  int Add(int fd);
  void Remove(int handle);
  // Drops the closes seen so far, so the next wait sleeps until a new one.
  void Forget();

  int PollDescriptor() const override { return notify_.Get(); }
  // A close is seen by poll(); nothing is kept that a wait could miss.
  bool HasPendingInput() const override { return false; }
  void OnReadable() override { Forget(); }

 private:
  UniqueFd notify_;
};

}  // namespace platform
