// TALVERN: the event sign-up door. The BBS starts it with the configuration file's path (or
// LOCAL) and its switches; it ends with exit code 0 on every end of a call.
#include <cstdio>
#include <string>

#include "display/report_run_time_error.h"
#include "getsys/session.h"
#include "platform/environment.h"
#include "platform/host_services.h"
#include "platform/run_time_error.h"
#include "talvern/door_main.h"

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  const platform::ProcessEnvironment environment;
  try {
    platform::HostServices host(environment);
    getsys::Session session(host.services());
    talvern::RunDoor(session, arguments);
  } catch (const platform::ProgramExit& exit) {
    return exit.exitCode;
  } catch (const platform::RunTimeError& error) {
    // Only the sysop's console or the signals can fail before a session exists.
    std::fprintf(stderr, "talvern: %s (error %d at %d): check LINTEL_CONSOLE\n",
                 std::string(display::ErrorText(error.code)).c_str(), error.code, error.location);
    return 1;
  }
}
