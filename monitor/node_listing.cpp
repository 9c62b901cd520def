/*
 * Collects the status of the doors in a directory and prints it as a table or as JSON. ListNodes
 * opens one StatusQuery per socket and drives them together in a single poll loop under one shared
 * deadline, so a slow door does not add its wait to the others'. The printers take the finished
 * ListedNode values and do no asking themselves. Text from a door stays CP437 until it is printed,
 * where it is turned into glyphs.
 */
#include "monitor/node_listing.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>

#include "monitor/door_text.h"

namespace monitor {

namespace {

constexpr size_t kCallerColumns = 22;
constexpr size_t kDropFileColumns = 12;
constexpr size_t kSysopColumns = 20;  // "attached +2 watching"

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// CP437 text as glyphs in exactly `columns` columns.
std::string InColumns(std::string_view cp437, size_t columns) {
  // Padding is counted from the CP437 bytes, one column each, because a glyph may take several
  // bytes in UTF-8. A 5-byte name in 22 columns gets 17 spaces; the min keeps the unsigned
  // subtraction from wrapping when the text is too long.
  std::string out = Cp437TextGlyphs(cp437, columns);
  out.append(columns - std::min(columns, cp437.size()), ' ');
  return out;
}

}  // namespace

std::vector<ListedNode> ListNodes(const std::string& directory, const platform::Clock& clock,
                                  std::string& error, int timeoutMs) {
  std::vector<std::unique_ptr<StatusQuery>> queries;
  for (const platform::DoorSocket& socket : platform::ListDoorSockets(directory, &error)) {
    queries.push_back(std::make_unique<StatusQuery>(socket));
  }
  // One deadline for the whole round, on the monotonic clock, so setting the wall clock does not
  // stretch or cut the wait.
  const int64_t deadline = clock.MonotonicMs() + timeoutMs;
  for (;;) {
    std::vector<pollfd> watches;
    std::vector<StatusQuery*> watched;
    for (const auto& query : queries) {
      // A query without a descriptor has nothing to wait for; once no query has one, watches is
      // empty and the loop ends before the deadline.
      if (query->PollFd() < 0) continue;
      watches.push_back({query->PollFd(), POLLIN, 0});
      watched.push_back(query.get());
    }
    const int64_t left = deadline - clock.MonotonicMs();
    if (watches.empty() || left <= 0) break;
    const int ready = poll(watches.data(), watches.size(), static_cast<int>(left));
    if (ready <= 0) continue;  // EINTR or the deadline: looked at again above
    for (size_t i = 0; i < watches.size(); ++i) {
      // Any event counts, not just POLLIN: poll also reports hang-ups and errors, and leaving
      // those unhandled would make it return at once again and again.
      if (watches[i].revents != 0) watched[i]->OnReadable();
    }
  }
  std::vector<ListedNode> nodes;
  for (const auto& query : queries) {
    if (query->Stale()) {
      unlink(query->Result().socket.path.c_str());
      continue;
    }
    query->GiveUp(timeoutMs);
    nodes.push_back(query->Result());
  }
  return nodes;
}

// Hours appear only from 3600 seconds on: 3599 gives "59:59" and 3600 gives "1:00:00". Negative
// times count as zero.
std::string DurationText(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[24];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  }
  return text;
}

std::string SysopText(const platform::NodeStatus& status) {
  std::string text = status.sysopAttached ? "attached" : "-";
  if (status.watchers > 0) text += " +" + std::to_string(status.watchers) + " watching";
  return text;
}

std::string ActivityText(const platform::NodeStatus& status) {
  std::string text = platform::NodeActivityName(status.activity);
  if (!status.activityDetail.empty()) text += " " + status.activityDetail;
  return text;
}

void PrintListing(const std::vector<ListedNode>& nodes, const std::string& directory,
                  std::ostream& out) {
  if (nodes.empty()) {
    out << "No doors are running (" << DoorMessageGlyphs(directory) << ").\n";
    return;
  }
  char header[160];
  // The widths here must match those in the row code below; the casts are there because printf's *
  // takes an int.
  std::snprintf(header, sizeof header, "%4s  %-7s  %-*s  %-*s  %8s  %4s  %5s  %-*s  %s\n", "Node",
                "PID", static_cast<int>(kCallerColumns), "Caller",
                static_cast<int>(kDropFileColumns), "Drop file", "Online", "Left", "Idle",
                static_cast<int>(kSysopColumns), "Sysop", "Activity");
  out << header;
  for (const ListedNode& node : nodes) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d  %-7d  ", node.socket.node,
                  static_cast<int>(node.socket.pid));
    out << head;
    // Without an answer there is no status to show, so the problem takes the place of the
    // remaining columns.
    if (!node.answered) {
      out << "(" << DoorMessageGlyphs(node.problem) << ")\n";
      continue;
    }
    const platform::NodeStatus& s = node.status;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%8s  %4d  %5s  ", DurationText(s.onlineSeconds).c_str(),
                  s.minutesLeft, DurationText(s.idleSeconds).c_str());
    // These texts go through InColumns rather than a printf width, which would count UTF-8 bytes
    // and push the later columns out of line.
    out << InColumns(s.userName, kCallerColumns) << "  "
        << InColumns(s.dropFile.empty() ? "-" : s.dropFile, kDropFileColumns) << "  " << numbers
        << InColumns(SysopText(s), kSysopColumns) << "  " << Cp437TextGlyphs(ActivityText(s))
        << "\n";
  }
}

void PrintListingJson(const std::vector<ListedNode>& nodes, const std::string& directory,
                      std::ostream& out) {
  out << "{\"directory\": " << JsonString(DoorMessageGlyphs(directory)) << ", \"nodes\": [";
  // Empty for the first node and a comma after it, so no comma trails the last one. It is changed
  // before the unanswered case leaves the loop body early.
  const char* separator = "";
  for (const ListedNode& node : nodes) {
    out << separator << "\n  {\"node\": " << node.socket.node << ", \"pid\": " << node.socket.pid
        << ", \"answered\": " << (node.answered ? "true" : "false");
    separator = ",";
    if (!node.answered) {
      out << ", \"problem\": " << JsonString(DoorMessageGlyphs(node.problem)) << "}";
      continue;
    }
    const platform::NodeStatus& s = node.status;
    out << ", \"caller\": " << JsonString(Cp437TextGlyphs(s.userName))
        << ", \"dropFile\": " << JsonString(Cp437TextGlyphs(s.dropFile))
        << ", \"onlineSeconds\": " << s.onlineSeconds << ", \"minutesLeft\": " << s.minutesLeft
        << ", \"idleSeconds\": " << s.idleSeconds
        << ", \"activity\": " << JsonString(platform::NodeActivityName(s.activity))
        << ", \"activityDetail\": " << JsonString(Cp437TextGlyphs(s.activityDetail))
        << ", \"sysopAttached\": " << (s.sysopAttached ? "true" : "false")
        << ", \"watchers\": " << s.watchers << "}";
  }
  out << (nodes.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace monitor
