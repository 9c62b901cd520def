/*
 * Finds the door the sysop asked for, attaches to it and moves on to other doors as they switch.
 * Each pass of AttachToNodes resolves a target against a fresh directory listing, connects, runs
 * the session and works out the next target from how it ended. The door last left by switching is
 * remembered, so a failed switch can return to it with a notice.
 */
#include "monitor/node_switching.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "monitor/door_link.h"
#include "monitor/door_text.h"
#include "monitor/status_query.h"
#include "platform/monitor/monitor_directory.h"

namespace monitor {

namespace {

// The door `target` names, or why there is none.
std::optional<platform::DoorSocket> FindDoor(const std::string& directory,
                                             const AttachTarget& target, std::string& problem) {
  std::string error;
  const std::vector<platform::DoorSocket> sockets = platform::ListDoorSockets(directory, &error);
  // A listing error comes first, so an unreadable directory is not reported as a node that is not
  // running.
  if (!error.empty()) {
    problem = error;
    return std::nullopt;
  }
  std::vector<platform::DoorSocket> matches;
  for (const platform::DoorSocket& socket : sockets) {
    // With a pid, the node is compared only if it is given; {0, 812} takes pid 812 on any node.
    // With pid 0, {3, 0} matches every door on node 3, which may be several.
    if (target.pid != 0
            ? socket.pid == target.pid && (target.node == 0 || socket.node == target.node)
            : socket.node == target.node) {
      matches.push_back(socket);
    }
  }
  if (matches.empty()) {
    problem = target.pid != 0 ? "no door with pid " + std::to_string(target.pid) + " is running"
                              : "node " + std::to_string(target.node) + " is not running";
    return std::nullopt;
  }
  if (matches.size() > 1) {
    problem = "node " + std::to_string(target.node) + " has " + std::to_string(matches.size()) +
              " doors running:";
    for (const auto& match : matches) problem += " pid " + std::to_string(match.pid);
    problem += "; choose one with --pid";
    return std::nullopt;
  }
  return matches.front();
}

// The door after (or before) the one of `pid` in the listing's order, going round.
std::optional<AttachTarget> Neighbour(const std::string& directory, pid_t pid, bool next) {
  std::vector<platform::DoorSocket> sockets = platform::ListDoorSockets(directory);
  // Reversing the list lets the same forward walk find the previous door.
  if (!next) std::reverse(sockets.begin(), sockets.end());
  auto at = std::find_if(sockets.begin(), sockets.end(),
                         [pid](const platform::DoorSocket& socket) { return socket.pid == pid; });
  if (sockets.empty() || at == sockets.end()) return std::nullopt;
  // Starts at 1 and stops before the full circle, so the door itself is never returned. From index
  // 2 of three, step 1 gives (2 + 1) % 3 = 0, the first door.
  for (size_t step = 1; step < sockets.size(); ++step) {
    const platform::DoorSocket& socket =
        sockets[(static_cast<size_t>(at - sockets.begin()) + step) % sockets.size()];
    // Skip what is left over from a door that died.
    if (StatusQuery(socket).Stale()) continue;
    return AttachTarget{socket.node, socket.pid};
  }
  return std::nullopt;
}

}  // namespace

AttachOutcome AttachToNodes(const std::string& directory, AttachTarget target, int terminalFd,
                            const platform::Clock& clock, bool watchOnly) {
  // Set only after a session that ended in a switch; while empty, a failed connection ends the
  // loop.
  std::optional<platform::DoorSocket> current;
  std::string notice;
  for (;;) {
    std::string problem;
    std::optional<platform::DoorSocket> door = FindDoor(directory, target, problem);
    std::unique_ptr<DoorLink> link;
    if (door) link = DoorLink::Connect(door->path, problem);
    if (!link) {
      const int node = target.node != 0 ? target.node : door ? door->node : 0;
      if (!current) {
        AttachedEnd failed;
        failed.exitCode = 1;
        failed.farewell = DoorMessageGlyphs(problem);
        return {std::move(failed), node, door ? door->pid : 0};
      }
      // Switching found nothing there: back to where the sysop was, saying why.
      notice = (node != 0 ? "Node " + std::to_string(node) + ": " : std::string()) + problem;
      target = AttachTarget{current->node, current->pid};
      // Emptied before going back, so if that door has gone too, the next failure returns instead
      // of trying it forever.
      current.reset();
      continue;
    }
    AttachedEnd end = RunAttached(*link, terminalFd, clock, watchOnly, notice);
    notice.clear();
    // This depends on the wording of the farewell; the replacement is built from the door's pid
    // and the time waited.
    if (!end.welcomed && end.farewell.starts_with("the door did not answer")) {
      end.farewell = NoAnswerProblem(door->pid, kWelcomeTimeoutMs);
    }
    end.farewell = DoorMessageGlyphs(end.farewell);
    if (end.next == AttachedEnd::Next::kNowhere || !end.welcomed) {
      return {std::move(end), door->node, door->pid};
    }
    current = door;
    if (end.next == AttachedEnd::Next::kNode) {
      // Pid 0 accepts whichever door runs on that node. If two do, FindDoor fails and its list of
      // pids becomes the notice in the session returned to.
      target = AttachTarget{end.node, 0};
    } else if (auto neighbour =
                   Neighbour(directory, door->pid, end.next == AttachedEnd::Next::kNextNode)) {
      target = *neighbour;
    } else {
      notice = "No other node is running.";
      // With no neighbour, the same door is attached again and the notice says why.
      target = AttachTarget{door->node, door->pid};
    }
  }
}

}  // namespace monitor
