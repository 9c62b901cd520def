#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/monitor/monitor_directory.h"
#include "platform/monitor/monitor_protocol.h"

namespace monitor {

// One socket of the directory as the listing found it.
struct ListedNode {
  platform::DoorSocket socket;
  bool answered = false;
  platform::NodeStatus status;
  std::string problem;  // why there is no status
};

// Asks every door of user `doorUser` in `directory` for its status; sockets of doors that died
// are removed and not listed.
std::vector<ListedNode> ListNodes(const std::string& directory, uid_t doorUser);

// The listing as the sysop reads it.
void PrintListing(const std::vector<ListedNode>& nodes, const std::string& directory,
                  std::ostream& out);

}  // namespace monitor
