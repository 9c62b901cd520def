#pragma once

#include <sys/types.h>

#include <string>

#include "monitor/attached_session.h"
#include "platform/clock.h"

namespace monitor {

// Which door to attach to: the node's only door, or the door of process `pid`.
struct AttachTarget {
  int node = 0;  // 0 with a pid: whatever node that door is
  pid_t pid = 0;
};

// How attaching ended: the last node's end, and which node that was.
struct AttachOutcome {
  AttachedEnd end;
  int node = 0;
  pid_t pid = 0;
};

// Attaches this terminal to the door `target` names and follows the sysop's Ctrl-] n / p /
// digit from node to node until they leave. A node that cannot be reached is said and, when
// switching, the sysop stays where they were. Every text of a door's comes back as glyphs.
AttachOutcome AttachToNodes(const std::string& directory, AttachTarget target, int terminalFd,
                            const platform::Clock& clock, bool watchOnly);

}  // namespace monitor
