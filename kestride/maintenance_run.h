#pragma once

#include <string>
#include <vector>

#include "kestride/settings.h"

namespace platform {
class Clock;
class CommandInterpreter;
class ConsoleOutput;
class DosPaths;
class Keyboard;
class LocalConsole;
class Waiter;
}  // namespace platform

namespace kestride {

// What one run works with. `console` and `keyboard` are null without a sysop's terminal;
// `output` is where the command interpreter writes and what CLS clears.
struct MaintenanceServices {
  const platform::DosPaths& paths;
  platform::CommandInterpreter& commands;
  platform::ConsoleOutput& output;
  platform::LocalConsole* console;
  platform::Keyboard* keyboard;
  const platform::Clock& clock;
  platform::Waiter& waiter;
};

struct MaintenanceResult {
  int exitCode = 0;
  // Lines for standard error, shown once the sysop's screen is given back.
  std::vector<std::string> messages;
};

// The run from the BBS's maintenance event: the start record in KESTRIDE.LOG, WELC.DAT, the
// event list copied to the BBS directory, run there and deleted, back to the door directory,
// the end record there, THANKS.DAT. Only a run log that cannot be written ends it early.
MaintenanceResult RunMaintenance(const MaintenanceServices& services, const Settings& settings);

}  // namespace kestride
