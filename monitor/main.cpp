// lintel-monitor: the sysop's view of the running doors. On a terminal with no argument it
// shows the overview of every node; --list and --json print the listing; with a node number
// (or --pid) it attaches this terminal to that node's local screen and keyboard.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "monitor/door_text.h"
#include "monitor/node_listing.h"
#include "monitor/node_overview.h"
#include "monitor/node_switching.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/monitor/monitor_directory.h"
#include "platform/usage_query.h"

namespace {

constexpr const char* kUsage =
    "usage: lintel-monitor                 the overview of the running nodes (on a terminal)\n"
    "       lintel-monitor --list          list the running nodes\n"
    "       lintel-monitor --json          the listing as JSON\n"
    "       lintel-monitor <node>          attach this terminal to the node (Ctrl-] leaves)\n"
    "       lintel-monitor --pid <pid>     attach to the door of that process\n"
    "       lintel-monitor --watch <node>  watch the node without its keyboard (also with --pid)\n"
    "       --user <name>                  (root) the doors of that user; no F5 shell\n";

enum class Action { kOverview, kList, kJson, kAttach };

// As it stands by default, with no words given, this asks for the overview of the user's own
// doors.
struct Options {
  Action action = Action::kOverview;
  bool watchOnly = false;
  monitor::AttachTarget target;
  std::string user;  // --user: whose doors; "" for this monitor's own
};

// Seven digits at most, so std::stoi on the result cannot overflow: the largest is 9999999.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() <= 7 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// Nothing when the words are not understood.
std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  bool listing = false;
  // Each branch also tests that its option was not given before and that its operand is there. A
  // word that fails those tests drops through to the final branch, so a second --user or a --pid
  // without a number is refused.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--list" || word == "--json") {
      if (listing) return std::nullopt;
      listing = true;
      options.action = word == "--list" ? Action::kList : Action::kJson;
    } else if (word == "--watch") {
      options.watchOnly = true;
    } else if (word == "--user" && i + 1 < args.size() && options.user.empty() &&
               !args[i + 1].empty()) {
      // The increment also steps over the operand, which would otherwise be parsed as a word of
      // its own.
      options.user = args[++i];
    } else if (word == "--pid" && i + 1 < args.size() && IsNumber(args[i + 1]) &&
               options.target.pid == 0) {
      options.target.pid = std::stoi(args[++i]);
    } else if (IsNumber(word) && options.target.node == 0 && std::stoi(word) > 0) {
      options.target.node = std::stoi(word);
    } else {
      return std::nullopt;
    }
  }
  // Words that are fine singly may still clash: "--list 3" and "--watch --json" are refused, while
  // "--watch 3" attaches to node 3 without its keyboard.
  const bool attaching = options.target.node != 0 || options.target.pid != 0;
  if (attaching && listing) return std::nullopt;
  if (options.watchOnly && !attaching) return std::nullopt;
  if (attaching) options.action = Action::kAttach;
  return options;
}

int Attach(const std::string& directory, const Options& options, const platform::Clock& clock) {
  const int terminal = STDIN_FILENO;
  // Standard input serves for both reading and writing, so it has to be the terminal itself;
  // standard output may be redirected.
  if (isatty(terminal) != 1) {
    std::fprintf(stderr, "lintel-monitor: attaching needs a terminal on standard input\n");
    return 1;
  }
  const monitor::AttachOutcome outcome =
      monitor::AttachToNodes(directory, options.target, terminal, clock, options.watchOnly);
  // Node 0 means that no node number is known, and the prefix is left out.
  const std::string where =
      outcome.node != 0 ? "node " + std::to_string(outcome.node) + ": " : std::string();
  // A failed session reports on standard error, an ordinary end on standard output.
  std::fprintf(outcome.end.exitCode == 0 ? stdout : stderr, "lintel-monitor: %s%s\n", where.c_str(),
               outcome.end.farewell.c_str());
  return outcome.end.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Usage queries are answered before parsing, which would refuse their words.
  const platform::UsageQuery query = platform::ReadUsageQuery(argc, argv);
  if (query != platform::UsageQuery::kNone) {
    return platform::AnswerUsageQuery(query, "lintel-monitor", kUsage);
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<Options> options = ParseOptions(args);
  if (!options) {
    std::fputs(kUsage, stderr);
    // Status 2 stands for a command line that cannot be followed, 1 for a failure while carrying
    // it out.
    return 2;
  }
  // The overview needs a terminal for its keys and for its screen. With either one redirected, as
  // in a pipe, the plain listing takes its place.
  if (options->action == Action::kOverview &&
      (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1)) {
    options->action = Action::kList;
  }
  uid_t doorUser = geteuid();
  if (!options->user.empty()) {
    const passwd* user = getpwnam(options->user.c_str());
    if (user == nullptr) {
      std::fprintf(stderr, "lintel-monitor: there is no user %s\n",
                   monitor::DoorMessageGlyphs(options->user).c_str());
      return 2;
    }
    // User ids are compared, not names, so naming oneself with --user is allowed without being
    // root.
    if (geteuid() != 0 && user->pw_uid != geteuid()) {
      std::fprintf(stderr, "lintel-monitor: only root may look at another user's doors\n");
      return 2;
    }
    doorUser = user->pw_uid;
  }
  const platform::ProcessEnvironment environment;
  // The program's one clock.
  const platform::SystemClock clock;
  // The directory depends on whose doors are wanted, so the user has to be settled first.
  const std::string directory = platform::MonitorDirectory(environment, doorUser);
  // For printing only; the files are reached through `directory`, whose bytes must stay as they
  // are.
  const std::string shownDirectory = monitor::DoorMessageGlyphs(directory);
  // Checked before anything in the directory is read, and against the chosen user, not the one
  // running the program.
  if (auto refusal = platform::CheckMonitorDirectory(directory, doorUser)) {
    const bool missing = refusal->kind == platform::DirectoryRefusal::Kind::kMissing;
    // The overview waits for the first door to make the directory.
    if (missing && options->action == Action::kOverview) {
      return monitor::RunOverview(directory, STDIN_FILENO, clock);
    }
    // A missing directory means no door is running, which for a listing is an ordinary answer with
    // status 0. Attaching has nothing to attach to, so it goes on to the error below.
    if (missing && options->action != Action::kAttach) {
      if (options->action == Action::kJson) {
        // An empty listing is still printed as JSON, so a script reading it gets the same kind of
        // output as when doors run.
        monitor::PrintListingJson({}, directory, std::cout);
      } else {
        std::printf("No doors are running (%s).\n", shownDirectory.c_str());
      }
      return 0;
    }
    std::fprintf(stderr, "lintel-monitor: %s\n",
                 monitor::DoorMessageGlyphs(refusal->reason).c_str());
    return 1;
  }
  // From here on the directory exists and has passed its check.
  switch (options->action) {
    case Action::kList:
    case Action::kJson: {
      std::string error;
      const std::vector<monitor::ListedNode> nodes = monitor::ListNodes(directory, clock, error);
      // On an error nothing is printed to standard output, so a failed listing is not mistaken for
      // an empty one.
      if (!error.empty()) {
        std::fprintf(stderr, "lintel-monitor: %s\n", monitor::DoorMessageGlyphs(error).c_str());
        return 1;
      }
      if (options->action == Action::kJson) {
        monitor::PrintListingJson(nodes, directory, std::cout);
      } else {
        monitor::PrintListing(nodes, directory, std::cout);
      }
      return 0;
    }
    case Action::kAttach:
      return Attach(directory, *options, clock);
    case Action::kOverview:
      return monitor::RunOverview(directory, STDIN_FILENO, clock);
  }
  // Every Action returns from inside the switch; this line only gives the function a value on the
  // path after it.
  return 2;
}
