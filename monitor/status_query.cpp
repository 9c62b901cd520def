/*
 * Asks one door for its status and, failing that, words the reason from what /proc shows. The
 * constructor connects and sends the hello, OnReadable takes whatever messages have come, and
 * GiveUp ends a query that waited too long. Each of these paths ends in Finish, after which PollFd
 * gives -1 and further calls change nothing.
 */
#include "monitor/status_query.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace monitor {

namespace {

using platform::MonitorMessage;

// A file that cannot be read gives an empty line, which the callers take as nothing known.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The state letter of /proc/PID/stat (after the name in parentheses, which may hold anything).
char ProcessState(pid_t pid) {
  const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
  // The last parenthesis counts, as the name may hold some itself: in "42 (a) b) S 1" it is at
  // index 8 and the state at 10.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

}  // namespace

StatusQuery::StatusQuery(const platform::DoorSocket& socket) {
  result_.socket = socket;
  std::string error;
  int connectError = 0;
  link_ = DoorLink::Connect(socket.path, error, &connectError);
  if (!link_) {
    // Refused: no listener behind the name; left over when its process is gone too (a
    // process by that number may still be starting up).
    stale_ = connectError == ECONNREFUSED && kill(socket.pid, 0) != 0 && errno == ESRCH;
    if (connectError == EAGAIN) error = "the door is not taking connections (it is busy)";
    Finish(error);
    return;
  }
  if (!link_->Send(MonitorMessage::kHello,
                   std::string(1, static_cast<char>(platform::MonitorMode::kList)))) {
    Finish("the door closed the connection");
  }
}

int StatusQuery::PollFd() const {
  return finished_ || !link_ ? -1 : link_->Fd();
}

void StatusQuery::OnReadable() {
  if (finished_) return;
  std::vector<platform::ReceivedMessage> messages;
  std::string error;
  const DoorLink::ReadResult result = link_->Read(messages, error);
  // Messages come before the read's result, so a status that arrived just ahead of the close still
  // counts as an answer.
  for (const platform::ReceivedMessage& message : messages) {
    if (message.type == MonitorMessage::kNodeStatus) {
      if (platform::DecodeNodeStatus(message.payload, result_.status)) {
        result_.answered = true;
        Finish({});
      } else {
        Finish("the door's status is malformed");
      }
      return;
    }
    if (message.type == MonitorMessage::kGoodbye) {
      Finish(message.payload);
      return;
    }
  }
  if (result == DoorLink::ReadResult::kBroken) {
    Finish("the door's messages are malformed: " + error);
  } else if (result == DoorLink::ReadResult::kClosed) {
    Finish("the door closed the connection");
  }
}

void StatusQuery::GiveUp(int waitedMs) {
  if (!finished_) Finish(NoAnswerProblem(result_.socket.pid, waitedMs));
}

std::string NoAnswerProblem(pid_t pid, int waitedMs) {
  // Whole seconds, rounded down: 2000 gives "2 seconds", 1999 gives "1 second".
  const int seconds = waitedMs / 1000;
  std::string problem = "the door did not answer within " + std::to_string(seconds) +
                        (seconds == 1 ? " second" : " seconds");
  const std::string doing = WhatTheProcessDoes(pid);
  if (!doing.empty()) problem += "; it is " + doing;
  return problem;
}

// Destroys link_, so a caller must not touch the link afterwards. The problem is stored only when
// no status was decoded.
void StatusQuery::Finish(std::string problem) {
  finished_ = true;
  if (!result_.answered) result_.problem = std::move(problem);
  link_.reset();
}

std::string WhatTheProcessDoes(pid_t pid) {
  const char state = ProcessState(pid);
  if (state == 'T' || state == 't') return "stopped";
  if (state == 'Z') return "ending";
  const std::string proc = "/proc/" + std::to_string(pid);
  // Lists the children of the process's main thread, separated by spaces; only the first is named,
  // so "4711 4712" leads to 4711. If that child is gone before its name is read, the result is
  // empty.
  std::istringstream children(ReadFirstLine(proc + "/task/" + std::to_string(pid) + "/children"));
  pid_t child = 0;
  if (children >> child) {
    const std::string name = ReadFirstLine("/proc/" + std::to_string(child) + "/comm");
    if (!name.empty()) return "running " + name + " (pid " + std::to_string(child) + ")";
  }
  return "";
}

}  // namespace monitor
