/*
 * Runs the sysop's full-screen list of nodes and alternates it with attached sessions. RunOverview
 * keeps the NodeTable, the notice and the selected pid across both, while ShowOverview builds its
 * terminal, screen and signal pipe afresh each time. One poll loop on one thread serves signals,
 * keys and door answers: it starts a round when due, redraws, waits, then handles what arrived.
 * Selection is remembered by pid, because row positions shift as doors come and go.
 */
#include "monitor/node_overview.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "monitor/door_text.h"
#include "monitor/monitor_screen.h"
#include "monitor/node_switching.h"
#include "monitor/overview_table.h"
#include "monitor/signal_pipe.h"
#include "monitor/status_query.h"
#include "platform/clock.h"
#include "platform/console/terminal_view.h"

namespace monitor {

namespace {

// How long digits typed one after another still make one node number.
constexpr int64_t kNumberTypingMs = 1500;

// Every door of the directory, asked again each round; a door still thinking about the last
// question is not asked a second time, so a stuck door never has questions piling up.
class NodeTable {
 public:
  NodeTable(std::string directory, const platform::Clock& clock)
      : directory_(std::move(directory)), clock_(clock) {}

  // A new round: the directory read again, every door not already being asked asked now.
  void Refresh() {
    // Cleared each round, so the message goes away once the directory can be read again.
    error_.clear();
    sockets_ = platform::ListDoorSockets(directory_, &error_);
    const int64_t now = clock_.MonotonicMs();
    // Open questions to doors still listed move into this map; those of doors that are gone are
    // destroyed when it replaces asked_.
    std::map<pid_t, Asked> stillAsked;
    for (const platform::DoorSocket& socket : sockets_) {
      auto asked = asked_.find(socket.pid);
      if (asked != asked_.end()) {
        // sinceMs moves along with the query, so lateness is counted from the first unanswered
        // question and not from the latest round.
        stillAsked.emplace(socket.pid, std::move(asked->second));
        continue;
      }
      Asked fresh{std::make_unique<StatusQuery>(socket), now};
      // A query may be finished as soon as it is made; its result is taken now, as it never enters
      // asked_ to be polled.
      if (fresh.query->Finished()) {
        Take(*fresh.query);
      } else {
        stillAsked.emplace(socket.pid, std::move(fresh));
      }
    }
    asked_ = std::move(stillAsked);
    std::erase_if(heard_, [&](const auto& item) {
      return std::none_of(sockets_.begin(), sockets_.end(),
                          [&](const platform::DoorSocket& s) { return s.pid == item.first; });
    });
  }

  // The descriptors to poll, and what to do when they are readable.
  void AddWatches(std::vector<pollfd>& watches, std::vector<StatusQuery*>& queries) const {
    // The pointers handed out belong to asked_, so Refresh must not run between this call and the
    // matching Answered calls.
    for (const auto& [pid, asked] : asked_) {
      if (asked.query->PollFd() < 0) continue;
      watches.push_back({asked.query->PollFd(), POLLIN, 0});
      queries.push_back(asked.query.get());
    }
  }
  void Answered(StatusQuery& query) {
    query.OnReadable();
    if (!query.Finished()) return;
    // Take comes before the erase, which destroys the query; the caller's reference is dead after
    // that.
    Take(query);
    asked_.erase(query.Result().socket.pid);
  }

  // A door being asked again keeps its previous row until the answer is late, so rows do not flip
  // to "asking" every round. Once late, the row turns into a problem that grows with the waiting
  // time, and adds the last known activity if there was an answer before.
  std::vector<OverviewRow> Rows() const {
    std::vector<OverviewRow> rows;
    const int64_t now = clock_.MonotonicMs();
    for (const platform::DoorSocket& socket : sockets_) {
      auto heard = heard_.find(socket.pid);
      auto asked = asked_.find(socket.pid);
      const bool late = asked != asked_.end() && now - asked->second.sinceMs >= kAnswerTimeoutMs;
      OverviewRow row;
      if (heard != heard_.end() && !late) {
        row.node = heard->second;
      } else {
        row.node.socket = socket;
        row.asking = !late;
        if (late) {
          row.node.problem =
              NoAnswerProblem(socket.pid, static_cast<int>(now - asked->second.sinceMs));
          if (heard != heard_.end() && heard->second.answered) {
            row.node.problem += "; last seen: " + ActivityName(heard->second.status);
          }
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  const std::string& Error() const { return error_; }

 private:
  struct Asked {
    std::unique_ptr<StatusQuery> query;
    int64_t sinceMs = 0;
  };

  static std::string ActivityName(const platform::NodeStatus& status) {
    return platform::NodeActivityName(status.activity);
  }

  void Take(const StatusQuery& query) {
    const ListedNode& result = query.Result();
    // A stale socket's file is removed, so that later listings no longer find it.
    if (query.Stale()) {
      unlink(result.socket.path.c_str());
      heard_.erase(result.socket.pid);
      return;
    }
    // A problem does not wipe out what the door said before it (the listing shows both).
    heard_[result.socket.pid] = result;
  }

  std::string directory_;
  const platform::Clock& clock_;
  std::string error_;
  // The last directory listing; its order is the order of the rows.
  std::vector<platform::DoorSocket> sockets_;
  // Questions still open, by pid, at most one to a door.
  std::map<pid_t, Asked> asked_;
  // The latest result of each door, by pid, dropped when its socket leaves the listing.
  std::map<pid_t, ListedNode> heard_;
};

// The sysop's choice, as the keys make it.
struct Choice {
  bool leave = false;
  std::optional<AttachTarget> attach;
};

// The overview on the terminal until the sysop leaves or picks a node.
Choice ShowOverview(NodeTable& table, const std::string& directory, int terminalFd,
                    const platform::Clock& clock, std::string& notice, pid_t& selectedPid) {
  const auto NowMs = [&clock] { return clock.MonotonicMs(); };
  SignalPipe signals;
  // Local, like the signal pipe, so both are gone before RunOverview passes the same terminalFd to
  // AttachToNodes.
  platform::TerminalView terminal(terminalFd, clock, platform::SmallTerminal::kOwnersNotice);
  MonitorScreen screen;
  OverviewView view;
  view.directory = DoorMessageGlyphs(directory);
  view.notice = notice;
  std::string typed;  // the digits of a node number being typed
  int64_t typedAt = 0;
  // Due at once, so the first pass asks the doors before anything is drawn, also on coming back
  // from a node.
  int64_t nextRound = NowMs();

  for (;;) {
    if (NowMs() >= nextRound) {
      table.Refresh();
      nextRound = NowMs() + kOverviewRefreshMs;
    }
    view.rows = table.Rows();
    view.clock = platform::TimeText(clock.Now());
    // A directory error hides the notice only while it lasts; the notice itself is kept.
    view.notice = !table.Error().empty() ? table.Error() : notice;
    auto selected = std::find_if(view.rows.begin(), view.rows.end(), [&](const OverviewRow& row) {
      return row.node.socket.pid == selectedPid;
    });
    // If the picked door is gone, its position is kept and brought into range: position 3 with
    // three rows left becomes 2, the last row. The door found there then becomes the picked one.
    view.selected = selected != view.rows.end() ? static_cast<size_t>(selected - view.rows.begin())
                                                : std::min(view.selected, view.rows.size());
    if (view.selected >= view.rows.size())
      view.selected = view.rows.empty() ? 0 : view.rows.size() - 1;
    if (!view.rows.empty()) selectedPid = view.rows[view.selected].node.socket.pid;
    DrawOverview(view, screen.Node());
    screen.Draw(terminal);
    if (terminal.gone()) return {true, {}};

    std::vector<pollfd> watches = {{signals.ReadFd(), POLLIN, 0}};
    const int keysFd = terminal.keys().PollDescriptor();
    if (keysFd >= 0) watches.push_back({keysFd, POLLIN, 0});
    std::vector<StatusQuery*> queries;
    // Signals sit at index 0 and keys, if there are any, at 1; queries start here. With keys,
    // watches[2] belongs to queries[0].
    const size_t firstQuery = watches.size();
    table.AddWatches(watches, queries);
    int64_t wakeAt = nextRound;
    if (auto arrival = terminal.keys().NextArrivalMs()) wakeAt = std::min(wakeAt, *arrival);
    // A wake time already past gives 0; a negative timeout would make poll wait without limit.
    const int timeout =
        static_cast<int>(std::clamp<int64_t>(wakeAt - NowMs(), 0, kOverviewRefreshMs));
    const int ready = poll(watches.data(), watches.size(), timeout);
    // EINTR goes on, since the signal that caused it may be waiting in the pipe. The checks for
    // ready > 0 below then keep revents from being read.
    if (ready < 0 && errno != EINTR) return {true, {}};

    for (int signalNumber : signals.Take()) {
      if (signalNumber == SIGWINCH) {
        terminal.FollowSize();
      } else if (signalNumber != SIGTSTP) {
        return {true, {}};
      }
    }
    for (size_t i = firstQuery; ready > 0 && i < watches.size(); ++i) {
      if (watches[i].revents != 0) table.Answered(*queries[i - firstQuery]);
    }
    // Hang-up and error count as well, so that the key reader gets to notice a terminal that has
    // gone.
    if (keysFd >= 0 && ready > 0 && (watches[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      terminal.keys().OnReadable();
    }
    // Read even when poll timed out: the wait may have ended for a key due at NextArrivalMs, not
    // for new input.
    for (std::string key = terminal.keys().ReadKey(); !key.empty();
         key = terminal.keys().ReadKey()) {
      // An ordinary key is one byte; an arrow or similar key is a zero byte followed by a scan
      // code.
      const char plain = key.size() == 1 ? key[0] : '\0';
      const char scan = key.size() == 2 && key[0] == '\0' ? key[1] : '\0';
      if (plain != '\0') notice.clear();
      if (plain == 'q' || plain == 'Q' || plain == '\x03') return {true, {}};
      if (scan == 'H' && view.selected > 0) --view.selected;                        // Up
      if (scan == 'P' && view.selected + 1 < view.rows.size()) ++view.selected;     // Down
      if (scan == 'G') view.selected = 0;                                           // Home
      if (scan == 'O' && !view.rows.empty()) view.selected = view.rows.size() - 1;  // End
      // The move is stored as a pid, since the next pass finds the selected row again from
      // selectedPid.
      if (scan != '\0' && !view.rows.empty()) {
        selectedPid = view.rows[std::min(view.selected, view.rows.size() - 1)].node.socket.pid;
      }
      if (plain >= '0' && plain <= '9') {
        // "1" and then "2" within 1500 ms looks for node 12 first, then node 2. After a longer
        // pause the "2" starts a new number.
        if (NowMs() - typedAt > kNumberTypingMs) typed.clear();
        typed += plain;
        typedAt = NowMs();
        // The longest number typed that names a node; else the last digit alone.
        for (const std::string& number : {typed, std::string(1, plain)}) {
          auto row = std::find_if(view.rows.begin(), view.rows.end(), [&](const OverviewRow& r) {
            return std::to_string(r.node.socket.node) == number;
          });
          if (row != view.rows.end()) {
            selectedPid = row->node.socket.pid;
            // The single digit that matched becomes the start of the number, so digits that led
            // nowhere do not spoil the next one.
            if (number.size() == 1) typed = number;
            break;
          }
        }
      }
      if ((plain == '\r' || plain == '\n') && !view.rows.empty()) {
        const OverviewRow& row = view.rows[std::min(view.selected, view.rows.size() - 1)];
        // Both node and pid are given, so the choice stays exact when two doors run on the same
        // node.
        return {false, AttachTarget{row.node.socket.node, row.node.socket.pid}};
      }
    }
    // Checked after the keys are drained, so input that came before the hang-up still counts.
    if (terminal.keys().HungUp()) return {true, {}};
  }
}

}  // namespace

// selectedPid starts at 0, which matches no row, so the first row is picked at the start.
int RunOverview(const std::string& directory, int terminalFd, const platform::Clock& clock) {
  NodeTable table(directory, clock);
  std::string notice;
  pid_t selectedPid = 0;
  for (;;) {
    const Choice choice = ShowOverview(table, directory, terminalFd, clock, notice, selectedPid);
    if (choice.leave || !choice.attach) return 0;
    const AttachOutcome outcome =
        AttachToNodes(directory, *choice.attach, terminalFd, clock, /*watchOnly=*/false);
    notice = "Node " + std::to_string(outcome.node) + ": " + outcome.end.farewell;
    // The node the sysop ended on is the one picked when they come back.
    if (outcome.end.welcomed) selectedPid = outcome.pid;
  }
}

}  // namespace monitor
