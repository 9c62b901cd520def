/*
 * Turns monitor messages into bytes and back, and moves descriptors over a Unix socket beside
 * them. On the way out the Put functions build a payload and the encoder frames it; on the way in
 * the message reader cuts appended bytes into whole messages, whose payloads the payload reader
 * takes apart field by field. The bytes do not say which fields they hold, so the writing and
 * reading code must change together.
 */
#include "platform/monitor/monitor_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr size_t kLengthBytes = 4;
// The most descriptors one receive takes; more are closed at once.
constexpr size_t kMaxDescriptors = 4;

}  // namespace

std::string EncodeMonitorMessage(MonitorMessage type, std::string_view payload) {
  std::string out;
  // The length counts the version and type bytes but not itself: a kBell without payload is 02 00
  // 00 00, then 02 and 13 in hex.
  const uint32_t length = static_cast<uint32_t>(payload.size() + 2);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xFF);
  out += static_cast<char>(kMonitorProtocolVersion);
  out += static_cast<char>(type);
  out.append(payload);
  return out;
}

MonitorMessageReader::Result MonitorMessageReader::Next(ReceivedMessage& message,
                                                        std::string& error) {
  const std::string_view rest = std::string_view(buffer_).substr(consumed_);
  if (rest.size() < kLengthBytes) return Result::kNeedMore;
  uint32_t length = 0;
  for (size_t i = 0; i < kLengthBytes; ++i) {
    length |= uint32_t{static_cast<uint8_t>(rest[i])} << (8 * i);
  }
  // Checked before the body is waited for, so a false length cannot make the buffer fill up toward
  // 4 GB.
  if (length > kMaxMonitorMessageBytes) {
    error = "message of " + std::to_string(length) + " bytes is over the limit of " +
            std::to_string(kMaxMonitorMessageBytes);
    return Result::kError;
  }
  if (length < 2) {
    error = "malformed message (no version and type)";
    return Result::kError;
  }
  // The version is known as soon as it arrives: a stranger is told at once.
  if (rest.size() > kLengthBytes &&
      static_cast<uint8_t>(rest[kLengthBytes]) != kMonitorProtocolVersion) {
    error = "unsupported protocol version " +
            std::to_string(static_cast<uint8_t>(rest[kLengthBytes])) + " (this is version " +
            std::to_string(kMonitorProtocolVersion) + ")";
    return Result::kError;
  }
  if (rest.size() < kLengthBytes + length) return Result::kNeedMore;
  message.version = static_cast<uint8_t>(rest[kLengthBytes]);
  message.type = static_cast<MonitorMessage>(rest[kLengthBytes + 1]);
  // The payload is copied out here because rest points into buffer_, which may be cleared or
  // erased below.
  message.payload.assign(rest.substr(kLengthBytes + 2, length - 2));
  consumed_ += kLengthBytes + length;
  // Keep the buffer from growing with what has been read.
  if (consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > kMaxMonitorMessageBytes) {
    // Erasing moves the unread bytes to the front, so it waits until more than 64 KB has been read
    // rather than happening for each message.
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  return Result::kMessage;
}

void PutU8(std::string& out, uint8_t value) {
  out += static_cast<char>(value);
}

void PutU16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void PutI32(std::string& out, int32_t value) {
  // Shifting the unsigned form is well defined for negative values too: -1 goes out as four FF
  // bytes.
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

void PutText(std::string& out, std::string_view text) {
  text = text.substr(0, 0xFFFF);
  PutU16(out, static_cast<uint16_t>(text.size()));
  out.append(text);
}

bool PayloadReader::Bytes(size_t count, std::string_view& bytes) {
  if (rest_.size() < count) {
    // Dropping the rest makes later number reads fail too instead of starting in the middle of a
    // field. AtEnd is then true, so a caller has to look at the results of the reads as well.
    rest_ = {};
    return false;
  }
  bytes = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return true;
}

bool PayloadReader::U8(uint8_t& value) {
  std::string_view bytes;
  if (!Bytes(1, bytes)) return false;
  value = static_cast<uint8_t>(bytes[0]);
  return true;
}

bool PayloadReader::U16(uint16_t& value) {
  std::string_view bytes;
  if (!Bytes(2, bytes)) return false;
  value =
      static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8));
  return true;
}

bool PayloadReader::I32(int32_t& value) {
  std::string_view bytes;
  if (!Bytes(4, bytes)) return false;
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
  value = static_cast<int32_t>(bits);
  return true;
}

bool PayloadReader::Text(std::string& text) {
  uint16_t length = 0;
  std::string_view bytes;
  // The length comes from the other side; one longer than what is left fails in Bytes, and text
  // keeps its old value.
  if (!U16(length) || !Bytes(length, bytes)) return false;
  text.assign(bytes);
  return true;
}

const char* NodeActivityName(NodeActivity activity) {
  switch (activity) {
    case NodeActivity::kMenu:
      return "menu";
    case NodeActivity::kScreenFile:
      return "screen file";
    case NodeActivity::kChat:
      return "chat";
    case NodeActivity::kShell:
      return "shell";
    case NodeActivity::kBatchFile:
      return "batch file";
    case NodeActivity::kEnding:
      return "ending";
  }
  return "?";
}

std::string EncodeNodeStatus(const NodeStatus& status) {
  std::string out;
  PutI32(out, status.node);
  PutI32(out, status.pid);
  PutText(out, status.userName);
  PutText(out, status.dropFile);
  PutI32(out, status.minutesLeft);
  PutI32(out, status.idleSeconds);
  PutU8(out, status.sysopAttached ? 1 : 0);
  // Clamped before the cast, which would otherwise turn 70000 watchers into 4464; that count goes
  // out as 65535, and a negative one as 0.
  PutU16(out, static_cast<uint16_t>(std::clamp(status.watchers, 0, 0xFFFF)));
  PutI32(out, status.onlineSeconds);
  PutU8(out, static_cast<uint8_t>(status.activity));
  PutText(out, status.activityDetail);
  return out;
}

bool DecodeNodeStatus(std::string_view payload, NodeStatus& status) {
  PayloadReader reader(payload);
  int32_t node = 0;
  int32_t pid = 0;
  int32_t minutes = 0;
  int32_t idle = 0;
  uint8_t attached = 0;
  uint16_t watchers = 0;
  int32_t online = 0;
  uint8_t activity = 0;
  // The reads run in the order EncodeNodeStatus writes, and bytes left over are refused, so a
  // field added on one side alone fails here. The texts go straight into status and may have
  // changed even on false; the other fields are set after all checks pass.
  if (!reader.I32(node) || !reader.I32(pid) || !reader.Text(status.userName) ||
      !reader.Text(status.dropFile) || !reader.I32(minutes) || !reader.I32(idle) ||
      !reader.U8(attached) || !reader.U16(watchers) || !reader.I32(online) ||
      !reader.U8(activity) || !reader.Text(status.activityDetail) || !reader.AtEnd() ||
      attached > 1 || activity > kLastNodeActivity) {
    return false;
  }
  status.onlineSeconds = online;
  status.activity = static_cast<NodeActivity>(activity);
  status.node = node;
  status.pid = pid;
  status.minutesLeft = minutes;
  status.idleSeconds = idle;
  status.sysopAttached = attached == 1;
  status.watchers = watchers;
  return true;
}

bool SplitKeys(std::string_view payload, std::vector<std::string>& keys) {
  if (payload.empty()) return false;
  size_t at = 0;
  while (at < payload.size()) {
    // NUL starts a two-byte key: the bytes 61 00 3F give one entry of one byte and one of two. On
    // false, entries found before the broken end are already in keys.
    if (payload[at] == '\0') {
      if (at + 1 >= payload.size()) return false;
      keys.emplace_back(payload.substr(at, 2));
      at += 2;
    } else {
      keys.emplace_back(payload.substr(at, 1));
      ++at;
    }
  }
  return true;
}

bool SendWithDescriptor(int socketFd, std::string_view bytes, int descriptor) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE, which by default ends
    // the process.
    sent = sendmsg(socketFd, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return false;
  // The descriptor went with the first byte; the rest goes plainly.
  std::string_view rest = bytes.substr(static_cast<size_t>(sent));
  while (!rest.empty()) {
    const ssize_t more = send(socketFd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (more < 0 && errno == EINTR) continue;
    // Part of the message is out by now, so the caller cannot send it again on this stream without
    // breaking the framing.
    if (more <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(more));
  }
  return true;
}

ssize_t ReceiveWithDescriptors(int socketFd, char* buffer, size_t size,
                               std::vector<UniqueFd>& descriptors) {
  iovec part{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  // Gives -1 with EAGAIN when nothing waits, and 0 when the peer has closed. The descriptors are
  // marked close-on-exec as they arrive, leaving no moment in which a child started by another
  // thread could inherit them.
  const ssize_t got = recvmsg(socketFd, &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  if (got < 0) return got;
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
    if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
    // The header's own size comes off first: with two descriptors 8 bytes remain, which gives 2.
    const size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(item) + i * sizeof(int), sizeof(int));
      descriptors.emplace_back(fd);
    }
  }
  // Descriptors cut off for want of room were closed by the kernel (MSG_CTRUNC).
  return got;
}

}  // namespace platform
