/*
 * Connects to a door's socket, checks who is behind it, and carries framed messages both ways.
 * Bytes received go through reader_, which cuts them into messages. Receive waits for a single
 * message and parks the extra ones in pending_; Read hands those out first, so the order of
 * arrival holds when a caller moves from one to the other.
 */
#include "monitor/door_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/monitor/monitor_directory.h"

namespace monitor {

std::unique_ptr<DoorLink> DoorLink::Connect(const std::string& path, std::string& error,
                                            int* connectError) {
  platform::UniqueFd fd = platform::ConnectToDoorSocket(path);
  if (connectError != nullptr) *connectError = fd.IsOpen() ? 0 : errno;
  if (!fd.IsOpen()) {
    error = std::strerror(errno);
    return nullptr;
  }
  // The directory part of the path: /run/doors/3 gives /run/doors, /door gives / and a bare name
  // gives the current directory.
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat place {};
  const auto peer = platform::PeerUser(fd.Get());
  // Fails closed: an unreadable directory or an unknown peer is refused just like a wrong owner.
  if (stat(directory.c_str(), &place) != 0 || !peer || *peer != place.st_uid) {
    error = "the process behind " + path + " is not of the user whose doors these are";
    return nullptr;
  }
  // The constructor is private, out of reach of std::make_unique.
  return std::unique_ptr<DoorLink>(new DoorLink(std::move(fd), *peer));
}

bool DoorLink::Send(platform::MonitorMessage type, std::string_view payload) {
  const std::string bytes = platform::EncodeMonitorMessage(type, payload);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // send() may take only part: of 100 bytes it may accept 60, and the loop offers the other 40.
    // MSG_NOSIGNAL turns a vanished door into an error return where SIGPIPE would end the program.
    const ssize_t sent = send(fd_.Get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

bool DoorLink::SendWithDescriptor(platform::MonitorMessage type, std::string_view payload,
                                  int descriptor) {
  return platform::SendWithDescriptor(fd_.Get(), platform::EncodeMonitorMessage(type, payload),
                                      descriptor);
}

DoorLink::ReadResult DoorLink::Read(std::vector<platform::ReceivedMessage>& messages,
                                    std::string& error) {
  for (auto& message : pending_) messages.push_back(std::move(message));
  pending_.clear();
  std::array<char, 16384> buffer;
  // Reads until the socket is empty, without blocking. On a close or a malformed message, what was
  // decoded before it is already in `messages`.
  for (;;) {
    const ssize_t got = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got <= 0) return ReadResult::kClosed;
    reader_.Append(std::string_view(buffer.data(), static_cast<size_t>(got)));
    for (;;) {
      platform::ReceivedMessage message;
      const auto result = reader_.Next(message, error);
      if (result == platform::MonitorMessageReader::Result::kError) return ReadResult::kBroken;
      if (result == platform::MonitorMessageReader::Result::kNeedMore) break;
      messages.push_back(std::move(message));
    }
  }
  return ReadResult::kOpen;
}

std::optional<platform::ReceivedMessage> DoorLink::Receive(const platform::Clock& clock,
                                                           int timeoutMs, std::string& error) {
  // The deadline is fixed once, so interrupted polls and partial messages do not stretch the wait.
  const int64_t deadline = clock.MonotonicMs() + timeoutMs;
  for (;;) {
    if (!pending_.empty()) {
      platform::ReceivedMessage message = std::move(pending_.front());
      pending_.erase(pending_.begin());
      return message;
    }
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) {
      error = "the door did not answer within " + std::to_string(timeoutMs / 1000) + " seconds";
      return std::nullopt;
    }
    pollfd watch{fd_.Get(), POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    std::vector<platform::ReceivedMessage> messages;
    const ReadResult result = Read(messages, error);
    for (auto& message : messages) pending_.push_back(std::move(message));
    // Messages that came before a close are delivered first; the close is reported only when none
    // are left. For a malformed stream `error` already holds the reader's text.
    if (pending_.empty() && result != ReadResult::kOpen) {
      if (result == ReadResult::kClosed) error = "the door closed the connection";
      return std::nullopt;
    }
  }
}

}  // namespace monitor
