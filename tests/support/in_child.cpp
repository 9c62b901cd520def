/*
 * Forks to run a function in a process of its own, so its changes to process state don't reach the
 * caller, and passes the returned text back through a pipe.
 */
#include "tests/support/in_child.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string InChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(pipeFds[0]);
    std::string result = body();
    if (!result.empty()) (void)!write(pipeFds[1], result.data(), result.size());
    _exit(0);
  }
  // Read sees end of file only when no write end is open, so the parent's copy must go first.
  close(pipeFds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<size_t>(n));
  }
  // Waiting comes after draining, as a child blocked on a full pipe would never exit.
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child ended abnormally)";
  return result;
}

}  // namespace testsupport
