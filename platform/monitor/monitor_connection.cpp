/*
 * Carries framed messages and passed descriptors over one monitor's socket. Read collects bytes
 * and cuts them into whole messages; Send and SendScreen only queue, and Flush writes as much as
 * the socket takes. Unsent bytes run from sentBytes_ to the end of outgoing_, and that backlog
 * decides when screens are skipped and when the connection is given up.
 */
#include "platform/monitor/monitor_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/monitor/screen_changes.h"

namespace platform {

namespace {

// Past this a monitor is not merely slow: control messages alone would never pile up so.
constexpr size_t kHardQueueLimit = 16 * MonitorConnection::kMaxQueuedBytes;

}  // namespace

MonitorConnection::MonitorConnection(UniqueFd fd) : fd_(std::move(fd)) {}

MonitorConnection::ReadResult MonitorConnection::Read(std::vector<ReceivedMessage>& messages,
                                                      std::string& error) {
  std::array<char, 8192> buffer;
  // The cap lets one busy monitor hold the caller only so long; the rest waits for the next call.
  for (size_t taken = 0; taken < kMaxReadPerCall;) {
    std::vector<UniqueFd> arrived;
    const ssize_t got = ReceiveWithDescriptors(fd_.Get(), buffer.data(), buffer.size(), arrived);
    for (UniqueFd& descriptor : arrived) descriptors_.push_back(std::move(descriptor));
    // A monitor has one terminal to lend: more than a few descriptors is no monitor.
    while (descriptors_.size() > 2) descriptors_.pop_front();
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Zero means the peer closed its end. Messages cut earlier in this call are already in the
    // caller's vector.
    if (got <= 0) return ReadResult::kClosed;
    taken += static_cast<size_t>(got);
    reader_.Append(std::string_view(buffer.data(), static_cast<size_t>(got)));
    for (;;) {
      ReceivedMessage message;
      const auto result = reader_.Next(message, error);
      if (result == MonitorMessageReader::Result::kError) return ReadResult::kBroken;
      if (result == MonitorMessageReader::Result::kNeedMore) break;
      messages.push_back(std::move(message));
    }
  }
  return ReadResult::kOpen;
}

UniqueFd MonitorConnection::TakeDescriptor() {
  if (descriptors_.empty()) return UniqueFd();
  UniqueFd descriptor = std::move(descriptors_.front());
  descriptors_.pop_front();
  return descriptor;
}

void MonitorConnection::Send(MonitorMessage type, std::string_view payload) {
  if (sentBytes_ > 0 && sentBytes_ == outgoing_.size()) {
    outgoing_.clear();
    sentBytes_ = 0;
  }
  outgoing_ += EncodeMonitorMessage(type, payload);
}

void MonitorConnection::SendScreen(const ScreenFrame& frame) {
  if (outgoing_.size() - sentBytes_ > kMaxQueuedBytes) {
    // The skipped frame leaves the monitor behind, so forgetting the last one makes the next frame
    // sent start from no earlier screen instead of from one that is out of date.
    shown_.reset();
    return;
  }
  if (shown_ && *shown_ == frame) return;
  Send(MonitorMessage::kScreen, EncodeScreenChanges(shown_ ? &*shown_ : nullptr, frame));
  shown_ = frame;
}

bool MonitorConnection::Flush() {
  while (!failed_ && sentBytes_ < outgoing_.size()) {
    const ssize_t sent = send(fd_.Get(), outgoing_.data() + sentBytes_,
                              outgoing_.size() - sentBytes_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      sentBytes_ += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    // A full socket is no failure: the rest stays queued for a later Flush.
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    failed_ = true;
  }
  if (sentBytes_ == outgoing_.size()) {
    outgoing_.clear();
    sentBytes_ = 0;
  } else if (sentBytes_ > kMaxQueuedBytes) {
    // Erasing moves all the unsent bytes, so the sent part is cut off only once it has grown
    // large, not after each partial send.
    outgoing_.erase(0, sentBytes_);
    sentBytes_ = 0;
  }
  // False tells the caller to give up: the socket failed, or the backlog passed the hard limit.
  return !failed_ && outgoing_.size() - sentBytes_ <= kHardQueueLimit;
}

void MonitorConnection::SayGoodbye(std::string_view reason) {
  Send(MonitorMessage::kGoodbye, reason);
  // Tried once without waiting, so a full socket may leave the goodbye unsent.
  Flush();
}

}  // namespace platform
