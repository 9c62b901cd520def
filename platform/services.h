#pragma once

namespace platform {

class Clock;
class CommandInterpreter;
class DosPaths;
class Environment;
class InheritedDescriptors;
class Keyboard;
class LocalConsole;
class MessageLog;
class SerialLine;
class SysopMonitor;
class Waiter;

// The platform services a session works with. The programs build the real ones
// (HostServices); unit tests build a manual clock, a scripted line and keyboard and a
// headless console.
struct Services {
  Clock& clock;
  Waiter& waiter;
  SerialLine& line;
  LocalConsole& console;
  Keyboard& keyboard;
  const DosPaths& paths;
  CommandInterpreter& commands;
  const Environment& environment;
  // The sysop monitor of the programs; none in unit tests.
  SysopMonitor* monitor = nullptr;
  // Where messages the sysop's screen shows also go (LINTEL_LOG); none in unit tests.
  MessageLog* log = nullptr;
  // The descriptors the program was started with; none in unit tests (any open one counts).
  const InheritedDescriptors* inherited = nullptr;
};

}  // namespace platform
