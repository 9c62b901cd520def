#pragma once

// A pseudo-terminal in raw mode whose master side a thread reads and throws away: a caller's
// line or a sysop's terminal that always keeps up.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/unique_fd.h"

namespace bench {

class DrainedPty {
 public:
  DrainedPty() {
    char name[256] = {};
    openpty(&master_, &slave_, name, nullptr, nullptr);
    path_ = name;
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    reader_ = std::thread([this] {
      char buffer[65536];
      while (read(master_, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~DrainedPty() {
    close(slave_);
    reader_.join();
    close(master_);
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;

  int Slave() const { return slave_; }
  const std::string& Path() const { return path_; }
  platform::UniqueFd OpenSlave() const {
    return platform::UniqueFd(open(path_.c_str(), O_RDWR | O_NOCTTY));
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::thread reader_;
};

}  // namespace bench
