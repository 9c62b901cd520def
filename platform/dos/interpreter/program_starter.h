#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ConsoleOutput;
struct CommandWaits;

namespace interpreter {

// How a program the interpreter found is started.
class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Runs the host program `hostPath` with `arguments` (argv[0] first), its output and error
  // to `output`: its exit status, or nothing when it could not be started.
  virtual std::optional<int> Start(const std::string& hostPath,
                                   const std::vector<std::string>& arguments,
                                   ConsoleOutput& output) = 0;
};

// fork/exec, never through a shell, the output captured, waited for in the platform's wait.
// When the waits' stop check holds, the program is ended (ChildProcess::Wait).
class ChildProgramStarter final : public ProgramStarter {
 public:
  explicit ChildProgramStarter(const CommandWaits& waits) : waits_(waits) {}
  std::optional<int> Start(const std::string& hostPath, const std::vector<std::string>& arguments,
                           ConsoleOutput& output) override;

 private:
  const CommandWaits& waits_;
};

}  // namespace interpreter
}  // namespace platform
