// HELLO: a door of its own on the LINTEL kit. The BBS starts it as it starts any door, with
// the path of the door's configuration file (or LOCAL) and its switches:
//
//   hello_door DOOR.CFG /FD
//
// It reads the drop file the configuration names, opens the caller's line, asks the caller's
// terminal whether it speaks RIP or ANSI, asks one question, answers it and ends the call,
// writing the drop file back with the caller's minutes left.
#include <cstdio>
#include <string>

#include "display/write_text.h"
#include "getsys/session.h"
#include "lintel/detect_rip_terminal.h"
#include "lintel/door_startup.h"
#include "lintel/end_session.h"
#include "lintel/input_line.h"
#include "platform/environment.h"
#include "platform/host_services.h"
#include "platform/run_time_error.h"

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  const platform::ProcessEnvironment environment;
  try {
    // The line, the sysop's screen, the DOS drives, the clock: as the LINTEL_* settings say.
    platform::HostServices host(environment);
    getsys::Session session(host.services());
    session.record.doorName = "HELLO ";
    session.record.doorVersion = "1.0";

    // Start-up: command line, configuration file, drop file, status line, the line itself.
    lintel::DoorStartup(session, arguments);

    // The terminal probe: ripDetected and ansiDetected say what the caller's terminal speaks.
    session.record.ripCheckEnabled = 1;
    lintel::DetectRipTerminal(session);

    display::ClearScreen(session);
    display::WriteText(session, "Hello, " + session.record.firstName + "!",
                       {.colour = 14, .lineBreak = 1});

    // One question: up to 30 characters, no time-out of its own (the kit's keyboard time-out
    // and the caller's time limit still run), echoed in white, the prompt in bright cyan.
    lintel::InputLine(session, 30, 0, 15, 0, 0, "What is your favourite colour? ", 11, 0, 0, 0,
                      1);
    // The caller's words are written without colour codes, so what they typed is shown as is.
    display::WriteText(session, session.record.inputText + " is a fine colour.",
                       {.colour = 10, .lineBreak = 1});

    // The end: closing texts, the drop file written back, the line released. It does not
    // return; the program ends through ProgramExit.
    lintel::EndSession(session, "Y");
  } catch (const platform::ProgramExit& exit) {
    return exit.exitCode;
  } catch (const platform::RunTimeError& error) {
    // Only the sysop's console or the signals can fail before a session exists.
    std::fprintf(stderr, "hello_door: error %d at %d\n", error.code, error.location);
    return 1;
  }
}
