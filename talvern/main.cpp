// TALVERN: the event sign-up door. The BBS starts it with the configuration file's path (or
// LOCAL) and its switches; it ends with exit code 0 on every end of a call.
#include <cstdio>
#include <string>

#include "display/report_run_time_error.h"
#include "getsys/session.h"
#include "platform/environment.h"
#include "platform/host_services.h"
#include "platform/run_time_error.h"
#include "platform/usage_query.h"
#include "talvern/door_main.h"

namespace {

constexpr const char* kUsage =
    "usage: talvern <configuration file> [/FD] [/<irq> | *<irq> | %IRQ%]\n"
    "       talvern LOCAL\n"
    "       talvern --help | --version\n"
    "\n"
    "The BBS starts TALVERN for one caller, with the path of the door's configuration file\n"
    "(line 1: the drop file, with %PCBDRIVE% %PCBDIR% %PCBNODE% %WCNODEID% expanded; lines 2-4:\n"
    "the BBS program's name, the sysop's first and last name). /FD opens the line in FOSSIL\n"
    "mode; LOCAL runs a local session on this terminal without a configuration or drop file.\n"
    "How the caller's line, the DOS drives and the sysop's screen are reached is set in the\n"
    "environment (LINTEL_COM1, LINTEL_DRIVE_C, LINTEL_CONSOLE, ...): see talvern(1) and\n"
    "lintel(7).\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything is opened, read or written.
  const platform::UsageQuery query = platform::ReadUsageQuery(argc, argv);
  if (query != platform::UsageQuery::kNone) {
    return platform::AnswerUsageQuery(query, "talvern", kUsage);
  }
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
    std::fprintf(stderr, "talvern: %s (error %d at %d): check LINTEL_CONSOLE%s%s%s\n",
                 std::string(display::ErrorText(error.code)).c_str(), error.code, error.location,
                 error.file.empty() ? "" : " (", error.file.c_str(), error.file.empty() ? "" : ")");
    return 1;
  }
}
