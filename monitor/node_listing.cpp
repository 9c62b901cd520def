#include "monitor/node_listing.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>

#include "monitor/door_link.h"

namespace monitor {

namespace {

// A door answers from its wait; one in the middle of a shell or a transfer does not.
constexpr int kAnswerTimeoutMs = 2000;

std::string Padded(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::vector<ListedNode> ListNodes(const std::string& directory, uid_t doorUser) {
  std::vector<ListedNode> nodes;
  for (const platform::DoorSocket& socket : platform::ListDoorSockets(directory)) {
    if (platform::RemoveDeadDoorSocket(socket)) continue;
    ListedNode node{socket, false, {}, {}};
    std::string error;
    auto link = DoorLink::Connect(socket.path, doorUser, error);
    if (link && link->Send(platform::MonitorMessage::kHello,
                           std::string(1, static_cast<char>(platform::MonitorMode::kList)))) {
      auto answer = link->Receive(kAnswerTimeoutMs, error);
      if (answer && answer->type == platform::MonitorMessage::kNodeStatus &&
          platform::DecodeNodeStatus(answer->payload, node.status)) {
        node.answered = true;
      } else if (answer && answer->type == platform::MonitorMessage::kGoodbye) {
        error = answer->payload;
      } else if (answer) {
        error = "the door's answer is not a status";
      }
    }
    if (!node.answered) node.problem = error;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

void PrintListing(const std::vector<ListedNode>& nodes, const std::string& directory,
                  std::ostream& out) {
  if (nodes.empty()) {
    out << "No doors are running (" << directory << ").\n";
    return;
  }
  out << "Node  PID      User name                  Drop file     Left  Idle  Sysop\n";
  for (const ListedNode& node : nodes) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d  %-7d  ", node.socket.node,
                  static_cast<int>(node.socket.pid));
    out << head;
    if (!node.answered) {
      out << "(" << node.problem << ")\n";
      continue;
    }
    const platform::NodeStatus& s = node.status;
    std::string sysop = s.sysopAttached ? "attached" : "-";
    if (s.watchers > 0) sysop += " +" + std::to_string(s.watchers) + " watching";
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "%4d  %4ds  ", s.minutesLeft, s.idleSeconds);
    out << Padded(s.userName, 25) << "  " << Padded(s.dropFile.empty() ? "-" : s.dropFile, 12)
        << "  " << numbers << sysop << "\n";
  }
}

}  // namespace monitor
