// lintel-monitor: the sysop's view of the running doors. With no argument it lists the nodes;
// with a node number it attaches this terminal to that node's local screen and keyboard.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/attached_session.h"
#include "monitor/door_link.h"
#include "monitor/door_text.h"
#include "monitor/node_listing.h"
#include "platform/environment.h"
#include "platform/monitor/monitor_directory.h"
#include "platform/usage_query.h"

namespace {

constexpr const char* kUsage =
    "usage: lintel-monitor               list the running nodes\n"
    "       lintel-monitor <node>        attach this terminal to the node (Ctrl-] leaves)\n"
    "       lintel-monitor --watch <node>  watch the node without its keyboard\n"
    "       --user <name> (root only, before the rest): the doors of that user; no F5 shell\n";

// Whose doors the monitor looks at: its own, or those of the user root names.
struct DoorOwner {
  uid_t uid;
  std::string name;  // empty: this monitor's own user
};

bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() <= 5 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

int Attach(const std::string& directory, const DoorOwner& owner, int node, bool watchOnly) {
  std::vector<monitor::ListedNode> matches;
  for (monitor::ListedNode& listed : monitor::ListNodes(directory, owner.uid)) {
    if (listed.socket.node == node && listed.answered) matches.push_back(std::move(listed));
  }
  if (matches.empty()) {
    std::fprintf(stderr, "lintel-monitor: node %d is not running (%s)\n", node, directory.c_str());
    return 1;
  }
  if (matches.size() > 1) {
    std::fprintf(stderr, "lintel-monitor: node %d has %zu doors running:", node, matches.size());
    for (const auto& match : matches) std::fprintf(stderr, " pid %d", match.socket.pid);
    std::fprintf(stderr, "\n");
    return 1;
  }
  const int terminal = STDIN_FILENO;
  if (isatty(terminal) != 1) {
    std::fprintf(stderr, "lintel-monitor: attaching needs a terminal on standard input\n");
    return 1;
  }
  std::string error;
  auto link = monitor::DoorLink::Connect(matches.front().socket.path, owner.uid, error);
  if (!link) {
    std::fprintf(stderr, "lintel-monitor: node %d: %s\n", node,
                 monitor::DoorMessageGlyphs(error).c_str());
    return 1;
  }
  std::string farewell;
  const int code = monitor::RunAttached(*link, terminal, watchOnly, farewell);
  std::fprintf(code == 0 ? stdout : stderr, "lintel-monitor: node %d: %s\n", node,
               monitor::DoorMessageGlyphs(farewell).c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const platform::UsageQuery query = platform::ReadUsageQuery(argc, argv);
  if (query != platform::UsageQuery::kNone) {
    return platform::AnswerUsageQuery(query, "lintel-monitor", kUsage);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  DoorOwner owner{geteuid(), {}};
  if (args.size() >= 2 && args.front() == "--user") {
    const passwd* user = getpwnam(args[1].c_str());
    if (user == nullptr) {
      std::fprintf(stderr, "lintel-monitor: there is no user %s\n",
                   monitor::DoorMessageGlyphs(args[1]).c_str());
      return 2;
    }
    if (geteuid() != 0 && user->pw_uid != geteuid()) {
      std::fprintf(stderr, "lintel-monitor: only root may look at another user's doors\n");
      return 2;
    }
    owner = DoorOwner{user->pw_uid, args[1]};
    args.erase(args.begin(), args.begin() + 2);
  }
  bool watchOnly = false;
  if (!args.empty() && args.front() == "--watch") {
    watchOnly = true;
    args.erase(args.begin());
    if (args.empty()) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (args.size() > 1 || (args.size() == 1 && !IsNumber(args.front()))) {
    const bool help = args.front() == "--help" || args.front() == "-h";
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  const platform::ProcessEnvironment environment;
  const std::string directory = platform::MonitorDirectory(environment, owner.uid);
  if (auto refusal = platform::CheckMonitorDirectory(directory, owner.uid)) {
    if (refusal->kind == platform::DirectoryRefusal::Kind::kMissing && args.empty()) {
      std::printf("No doors are running (%s).\n", monitor::DoorMessageGlyphs(directory).c_str());
      return 0;
    }
    std::fprintf(stderr, "lintel-monitor: %s\n",
                 monitor::DoorMessageGlyphs(refusal->reason).c_str());
    return 1;
  }
  if (std::string unreadable;
      platform::ListDoorSockets(directory, &unreadable).empty() && !unreadable.empty()) {
    std::fprintf(stderr, "lintel-monitor: %s\n", monitor::DoorMessageGlyphs(unreadable).c_str());
    return 1;
  }
  if (args.empty()) {
    monitor::PrintListing(monitor::ListNodes(directory, owner.uid), directory, std::cout);
    return 0;
  }
  return Attach(directory, owner, std::stoi(args.front()), watchOnly);
}
