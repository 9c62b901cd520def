#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// The talk between a running door and lintel-monitor on the door's Unix socket. Every
// message is a 4-byte little-endian length, then that many bytes: the protocol version, the
// message type and the payload. Fields in a payload are little-endian integers and texts
// with a 2-byte length in front.
inline constexpr uint8_t kMonitorProtocolVersion = 2;
// The longest message body (version, type and payload) either side takes.
inline constexpr size_t kMaxMonitorMessageBytes = 64 * 1024;

enum class MonitorMessage : uint8_t {
  // lintel-monitor to the door.
  kHello = 1,  // what the monitor wants: one MonitorMode byte
  kKeys = 2,   // keys as the PC keyboard gave them (NUL + scan code for extended keys)
  // The answer to kShellStart when the sysop pressed F5 on this monitor: a new pseudo-terminal
  // the monitor relays rides along (SCM_RIGHTS); the payload is its TERM (text).
  kShellTerminal = 3,
  kShellRefused = 4,  // the answer otherwise: why (text)
  // The door to lintel-monitor.
  kNodeStatus = 16,  // a NodeStatus, for the listing
  kWelcome = 17,     // node number (u16), whether the keys count (u8)
  kScreen = 18,      // changed cells and the cursor (screen_changes.h)
  kBell = 19,
  kNotice = 20,      // a line for the monitor's own screen
  kShellStart = 21,  // F5 came from this monitor: a terminal for the shell, please
  kShellEnd = 22,    // the shell is over: the monitor's screen is the node's again
  kGoodbye = 23,     // why the door closes this connection
};

enum class MonitorMode : uint8_t { kList = 0, kAttach = 1, kWatch = 2 };

// What the door is doing, for the listing.
enum class NodeActivity : uint8_t {
  kMenu = 0,  // waiting at a prompt
  kScreenFile = 1,
  kChat = 2,
  kShell = 3,
  kBatchFile = 4,
  kEnding = 5,
};
inline constexpr uint8_t kLastNodeActivity = static_cast<uint8_t>(NodeActivity::kEnding);
// "menu", "screen file", ...
const char* NodeActivityName(NodeActivity activity);

// What the listing shows of one running door.
struct NodeStatus {
  int node = 0;
  int pid = 0;
  std::string userName;
  std::string dropFile;  // the drop file's kind ("DOOR32.SYS"), "" when none was read (LOCAL)
  int minutesLeft = 0;
  int idleSeconds = 0;
  bool sysopAttached = false;  // a monitor with the keyboard is attached
  int watchers = 0;            // monitors watching without the keyboard
  int onlineSeconds = 0;       // since the door started
  NodeActivity activity = NodeActivity::kMenu;
  std::string activityDetail;  // the screen file's or batch file's name
};

struct ReceivedMessage {
  uint8_t version = 0;
  MonitorMessage type{};
  std::string payload;
};

// One message ready to send.
std::string EncodeMonitorMessage(MonitorMessage type, std::string_view payload = {});

// Cuts a byte stream into messages. A length over the limit or below two, or a version that
// is not ours, is an error: the stream cannot be trusted past it.
class MonitorMessageReader {
 public:
  enum class Result { kMessage, kNeedMore, kError };
  void Append(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message into `message`; on kError `error` says what was wrong.
  Result Next(ReceivedMessage& message, std::string& error);
  size_t Buffered() const { return buffer_.size() - consumed_; }

 private:
  std::string buffer_;
  size_t consumed_ = 0;
};

// Payload fields.
void PutU8(std::string& out, uint8_t value);
void PutU16(std::string& out, uint16_t value);
void PutI32(std::string& out, int32_t value);
void PutText(std::string& out, std::string_view text);  // cut at 65535 bytes

// Reads payload fields in order; every read fails once the payload is short.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view payload) : rest_(payload) {}
  bool U8(uint8_t& value);
  bool U16(uint16_t& value);
  bool I32(int32_t& value);
  bool Text(std::string& text);
  bool Bytes(size_t count, std::string_view& bytes);
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::string EncodeNodeStatus(const NodeStatus& status);
bool DecodeNodeStatus(std::string_view payload, NodeStatus& status);

// The DOS keys of a kKeys payload, one per entry; false when the payload ends inside an
// extended key (a NUL with nothing after it) or is empty.
bool SplitKeys(std::string_view payload, std::vector<std::string>& keys);

// Sends `bytes` on a stream socket with `descriptor` attached (SCM_RIGHTS), blocking.
bool SendWithDescriptor(int socketFd, std::string_view bytes, int descriptor);
// recv() that also takes the descriptors that came along (close-on-exec); -1 with errno as
// recv sets it.
ssize_t ReceiveWithDescriptors(int socketFd, char* buffer, size_t size,
                               std::vector<UniqueFd>& descriptors);

}  // namespace platform
