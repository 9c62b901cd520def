/*
 * Decides whether the texts get a terminal of their own, and returns null where standard output is
 * to be used instead. The cheap tests on the setting come first, so a terminal is opened only when
 * one is wanted.
 */
#include "kestride/sysop_console.h"

#include <strings.h>
#include <unistd.h>

#include "kestride/failure_reason.h"
#include "platform/environment.h"
#include "platform/run_time_error.h"

namespace kestride {

std::unique_ptr<platform::LocalConsole> OpenSysopConsole(const platform::Environment& environment,
                                                         const platform::Clock& clock,
                                                         std::vector<std::string>& notices) {
  const std::string setting = environment.GetOrEmpty("LINTEL_CONSOLE");
  if (strcasecmp(setting.c_str(), "none") == 0) return nullptr;
  // The isatty test applies only when no terminal is named, so a named one is tried even with
  // output redirected.
  if (setting.empty() && isatty(STDOUT_FILENO) != 1) return nullptr;
  std::unique_ptr<platform::LocalConsole> console;
  try {
    console = platform::LocalConsole::Open(environment, false, clock);
  } catch (const platform::RunTimeError& error) {
    notices.push_back("kestride: cannot open the console " + setting + ": " +
                      FailureReason(error.code) + "; the texts go to standard output");
    return nullptr;
  }
  // In the background, or without a controlling terminal, there is no screen to paint.
  if (!console->HasTerminal()) return nullptr;
  return console;
}

}  // namespace kestride
