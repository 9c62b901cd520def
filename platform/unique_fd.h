#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

// The one owner of a descriptor: it closes it when it goes, on every way out; it moves and
// never copies. -1 is "none". Closing on the way out keeps errno, so an error being reported
// is not replaced by the close's.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Hands the descriptor on; this owner holds none afterwards.
  [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
  // Closes what is held (errno kept) and holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }
  // Closes now: 0, or the errno of a failed close (a late write error of a file). Nothing
  // held is 0.
  int Close() {
    if (fd_ < 0) return 0;
    return close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace platform
