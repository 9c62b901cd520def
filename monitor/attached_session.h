#pragma once

#include <string>

#include "monitor/door_link.h"
#include "platform/clock.h"

namespace monitor {

// How an attached session ended, and where the sysop asked to go next.
struct AttachedEnd {
  enum class Next { kNowhere, kNextNode, kPreviousNode, kNode };
  int exitCode = 0;
  std::string farewell;   // how it ended
  bool welcomed = false;  // the door took the monitor in
  Next next = Next::kNowhere;
  int node = 0;  // for kNode
};

// Attached to one node: its local screen live on this terminal, this terminal's keys as its
// local keyboard (unless `watchOnly`). Ctrl-] leaves; Ctrl-] then n, p or a digit leaves for
// the next, the previous or that node. `terminalFd` is the sysop's terminal (read and
// written); `notice` shows on it for a while from the start. Its waits run on `clock`.
AttachedEnd RunAttached(DoorLink& link, int terminalFd, const platform::Clock& clock,
                        bool watchOnly, const std::string& notice = {});

// The detach key: Ctrl-].
inline constexpr char kDetachKey = '\x1d';
// How long a door has to take the monitor in.
inline constexpr int kWelcomeTimeoutMs = 5000;
// How long after Ctrl-] a key may still choose another node; then Ctrl-] leaves.
inline constexpr int kSwitchKeyWaitMs = 1000;

}  // namespace monitor
