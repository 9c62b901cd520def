#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen_renderer.h"
#include "platform/monitor/monitor_protocol.h"

namespace platform {

// One lintel-monitor on a door's socket, the door's side: what it has sent, what waits to go
// to it, and what it has been shown. Nothing here ever blocks: a monitor that stops reading
// has its screen updates dropped past a bounded queue and gets a whole screen once it reads.
class MonitorConnection {
 public:
  enum class Role { kNew, kKeyboard, kWatching };
  enum class ReadResult { kOpen, kClosed, kBroken };

  // `fd` is a connected stream socket.
  explicit MonitorConnection(UniqueFd fd);
  MonitorConnection(const MonitorConnection&) = delete;
  MonitorConnection& operator=(const MonitorConnection&) = delete;

  int Fd() const { return fd_.Get(); }

  // Takes in what has arrived, up to kMaxReadPerCall bytes (a monitor that floods the door
  // cannot keep it here), whole messages into `messages`. kClosed: the monitor went;
  // kBroken: the stream cannot be trusted (`error` says why, for the goodbye).
  ReadResult Read(std::vector<ReceivedMessage>& messages, std::string& error);
  // A descriptor that came along with the messages (SCM_RIGHTS), oldest first; none when none.
  UniqueFd TakeDescriptor();

  // Control messages always go into the queue; they are small and few.
  void Send(MonitorMessage type, std::string_view payload = {});
  // A screen update: the cells that differ from what the monitor was last sent. Dropped while
  // the queue is over its bound; then the next update that goes is the whole screen.
  void SendScreen(const ScreenFrame& frame);
  // The monitor's picture is no longer known (it lent its terminal): the next update is whole.
  void ForgetShownScreen() { shown_.reset(); }
  bool HasShownScreen() const { return shown_.has_value(); }
  // Writes what the socket takes now. False when the socket failed or the monitor has let
  // far too much pile up.
  bool Flush();
  bool WantsWrite() const { return sentBytes_ < outgoing_.size(); }
  // Sends the goodbye, as far as the socket takes it at once; the caller then closes.
  void SayGoodbye(std::string_view reason);

  Role role = Role::kNew;
  // When the door took the connection (the clock's milliseconds), for the hello's time-out.
  int64_t acceptedMs = 0;
  // Attached asking for the keyboard while another monitor had it: it gets it when that goes.
  bool wantsKeyboard = false;

  static constexpr size_t kMaxReadPerCall = 64 * 1024;
  // How much may wait for a monitor before its screen updates are dropped.
  static constexpr size_t kMaxQueuedBytes = 64 * 1024;

 private:
  UniqueFd fd_;
  MonitorMessageReader reader_;
  std::deque<UniqueFd> descriptors_;
  std::string outgoing_;
  size_t sentBytes_ = 0;
  std::optional<ScreenFrame> shown_;
  bool failed_ = false;
};

}  // namespace platform
