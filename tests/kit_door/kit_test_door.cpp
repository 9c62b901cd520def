// A minimal door on the kit, for end-to-end tests of the session core: start-up, the terminal
// probe, one question, the answer echoed, the end of the call.
#include <string>

#include "display/write_text.h"
#include "getsys/session.h"
#include "lintel/detect_rip_terminal.h"
#include "lintel/door_startup.h"
#include "lintel/end_session.h"
#include "lintel/input_line.h"
#include "platform/environment.h"
#include "platform/host_services.h"
#include "platform/line/serial_line.h"
#include "platform/run_time_error.h"
#include "platform/waiter.h"

namespace {

void ShowRawKeys(getsys::Session& session) {
  display::WriteText(session, "Raw keys: ", {.colour = 11});
  std::string codes;
  platform::SerialLine& line = session.io.line;
  for (int second = 0; second < 30; ++second) {
    while (line.CommCharReady() != 0) {
      const uint8_t key = line.CommReadChar();
      if (key == '\r') {
        display::WriteText(session, "Key codes [" + codes + "]", {.colour = 10, .lineBreak = 1});
        return;
      }
      codes += (codes.empty() ? "" : " ") + std::to_string(key);
    }
    platform::WaitTicks(session.io.clock, session.io.waiter, 1, &line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  platform::ProcessEnvironment environment;
  try {
    platform::HostServices host(environment);
    getsys::Session session(host.services());
    session.record.doorName = "KITDOOR ";
    session.record.doorVersion = "1.0";
    try {
      lintel::DoorStartup(session, arguments);
      session.record.ripCheckEnabled = 1;
      session.record.ansiDetected = 1;
      lintel::DetectRipTerminal(session);
      display::ClearScreen(session);
      display::WriteText(session,
                         "RIP " + std::to_string(session.record.ripDetected) + " ANSI " +
                             std::to_string(session.record.ansiDetected),
                         {.colour = 14, .lineBreak = 1});
      lintel::InputLine(session, 0, 0, 3, 0, 1, "Your answer: ", 11, 0, 0, 0, 1);
      display::WriteText(session, "You said [" + session.record.inputText + "]",
                         {.colour = 10, .lineBreak = 1});
      // KIT_RAW_KEYS=1: the line's bytes up to Enter, as the kit receives them (InputLine
      // takes 128-254 only where the keys are decoded characters), shown as their codes.
      if (environment.GetOrEmpty("KIT_RAW_KEYS") == "1") ShowRawKeys(session);
      lintel::EndSession(session, "Y");
    } catch (const platform::ProgramExit& exit) {
      return exit.exitCode;
    }
  } catch (const platform::ProgramExit& exit) {
    return exit.exitCode;
  } catch (const platform::RunTimeError& error) {
    return 100 + error.code % 100;
  }
}
