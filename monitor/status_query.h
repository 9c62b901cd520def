#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "monitor/door_link.h"
#include "platform/monitor/monitor_directory.h"
#include "platform/monitor/monitor_protocol.h"

namespace monitor {

// One socket of the directory as a listing found it.
struct ListedNode {
  platform::DoorSocket socket;
  bool answered = false;
  platform::NodeStatus status;
  std::string problem;  // why there is no status, in the words the sysop reads
};

// How long a listing waits for the doors' answers (all are asked at once).
inline constexpr int kAnswerTimeoutMs = 2000;

// One door asked for its status without waiting for it: connected and greeted on
// construction, then fed whenever its socket is readable, until it answers or is given up.
class StatusQuery {
 public:
  explicit StatusQuery(const platform::DoorSocket& socket);
  // The descriptor to poll; -1 once the query is over.
  int PollFd() const;
  void OnReadable();
  bool Finished() const { return finished_; }
  // Nobody listens on the socket and its process is gone: the socket is left over.
  bool Stale() const { return stale_; }
  // Ends a query that got no answer in time, saying what the door seems to be doing.
  void GiveUp(int waitedMs);
  const ListedNode& Result() const { return result_; }

 private:
  void Finish(std::string problem);

  ListedNode result_;
  std::unique_ptr<DoorLink> link_;
  bool finished_ = false;
  bool stale_ = false;
};

// Why a door has no status after `waitedMs` without an answer, with what it seems to be doing.
std::string NoAnswerProblem(pid_t pid, int waitedMs);

// What a process that does not answer is doing, as far as /proc tells: "stopped", "running
// sh (pid 4711)"; "" when nothing is known.
std::string WhatTheProcessDoes(pid_t pid);

}  // namespace monitor
