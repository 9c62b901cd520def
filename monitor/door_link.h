#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/monitor/monitor_connection.h"
#include "platform/monitor/monitor_protocol.h"
#include "platform/unique_fd.h"

namespace monitor {

// lintel-monitor's end of one door's socket. The door at the other end must be this user's
// or root's: the monitor lends it its terminal, so an impostor's socket gets nothing.
class DoorLink {
 public:
  using ReadResult = platform::MonitorConnection::ReadResult;

  // Connects to `path`; nothing (and `error` set) when it cannot or the door is a stranger's:
  // the process listening must be of the user who owns the socket's directory (the monitor
  // reads only a directory of its own user's, or of the user root named). `connectError` gets
  // the errno of a connect that failed (0 otherwise).
  static std::unique_ptr<DoorLink> Connect(const std::string& path, std::string& error,
                                           int* connectError = nullptr);
  DoorLink(const DoorLink&) = delete;
  DoorLink& operator=(const DoorLink&) = delete;

  int Fd() const { return fd_.Get(); }
  // The door runs as this monitor's own user: only then may it have a terminal for the shell.
  bool DoorIsOurs() const { return doorUser_ == geteuid(); }
  // Blocking sends; false when the door is gone.
  bool Send(platform::MonitorMessage type, std::string_view payload = {});
  bool SendWithDescriptor(platform::MonitorMessage type, std::string_view payload, int descriptor);
  // Messages that came along with an earlier one Receive() gave; Read() hands them out first.
  bool HasPending() const { return !pending_.empty(); }
  // Takes in what has arrived (after poll() said so, or with HasPending()).
  ReadResult Read(std::vector<platform::ReceivedMessage>& messages, std::string& error);
  // Waits up to `timeoutMs` on `clock` for the next message; nothing on a time-out or when the
  // door went (`error` says which).
  std::optional<platform::ReceivedMessage> Receive(const platform::Clock& clock, int timeoutMs,
                                                   std::string& error);

 private:
  DoorLink(platform::UniqueFd fd, uid_t doorUser) : fd_(std::move(fd)), doorUser_(doorUser) {}

  platform::UniqueFd fd_;
  uid_t doorUser_;
  platform::MonitorMessageReader reader_;
  std::vector<platform::ReceivedMessage> pending_;
};

}  // namespace monitor
