#pragma once

#include <map>
#include <string>

#include "getsys/session.h"
#include "platform/clock.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_path.h"
#include "platform/environment.h"
#include "platform/console/local_console.h"
#include "platform/services.h"
#include "platform/waiter.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/scripted_line.h"

namespace testsupport {

// The platform of a unit test: a manual clock that waits move (starting 01-03-1994
// 10:11:12), a scripted caller's line and sysop keyboard, a headless console whose cells the
// test reads, DOS paths from the given settings, and the real command interpreter.
struct TestServices {
  explicit TestServices(std::map<std::string, std::string> settings = {})
      : environment(std::move(settings)) {}

  platform::ManualClock clock;
  platform::ManualWaiter waiter{clock};
  ScriptedLine line{clock};
  platform::LocalConsole console;
  ScriptedKeyboard keyboard{clock};
  platform::MapEnvironment environment;
  platform::DosPaths paths{environment};
  // Programs the interpreter runs are real: it waits for them on the real clock.
  platform::SystemClock commandClock;
  platform::PollWaiter commandWaiter{commandClock};
  platform::CommandInterpreter commands{paths, environment, console, commandClock, commandWaiter};
  platform::Services services{clock, waiter, line, console, keyboard, paths, commands, environment};
};

// A session on test services, with the values the kit sets at start-up (crLf, escChar,
// cursor 1,1, display on) and a remote ANSI caller on an open line.
struct TestSession {
  explicit TestSession(std::map<std::string, std::string> settings = {})
      : io(std::move(settings)), session(io.services) {
    auto& r = session.record;
    r.crLf = "\r\n";
    r.escChar = "\x1b";
    r.cursorRow = 1;
    r.cursorCol = 1;
    r.displayOn = -1;
    r.ansiDetected = -1;
    r.ansiGraphics = -1;
    int16_t fossilStatus = 0;
    io.line.CommOpen(1, fossilStatus, 0, 0, 0, 3, 1);
  }
  TestServices io;
  getsys::Session session;
};

}  // namespace testsupport
