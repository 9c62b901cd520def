#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_path.h"
#include "platform/line/descriptor.h"
#include "platform/line/fd_serial_line.h"
#include "platform/line/hangup_signals.h"
#include "platform/log/program_log.h"
#include "platform/log/syslog_sink.h"
#include "platform/monitor/merged_keyboard.h"
#include "platform/monitor/sysop_monitor.h"
#include "platform/services.h"
#include "platform/waiter.h"

namespace platform {

// The platform of the programs: the system clock, the hang-up signals, the caller's line as
// LINTEL_COM<n> says, the sysop's console as LINTEL_CONSOLE says, the DOS drive map, the
// command interpreter, the sysop monitor (armed by the kit once the node is known), the wait
// that sleeps in poll() and paints the console first, and the message log LINTEL_LOG chose.
class HostServices {
 public:
  explicit HostServices(const Environment& environment);
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  Services& services() { return services_; }
  LocalConsole& console() { return *console_; }

 private:
  // First of all, before any member opens a descriptor of its own.
  InheritedDescriptors inherited_;
  HangupSignals signals_;
  SystemClock clock_;
  // The line's own waits (a send waiting for the line, the connect-back): woken by the
  // hang-up signals, and nothing is painted or served meanwhile.
  PollWaiter lineWaiter_;
  FdSerialLine line_;
  std::unique_ptr<LocalConsole> console_;
  SysopMonitor monitor_;
  MergedKeyboard keyboard_;
  DosPaths paths_;
  CommandInterpreter commands_;
  PollWaiter waiter_;
  SystemSyslog syslog_;
  ProgramLog log_;
  Services services_;
};

// True when a port of the door is set to the door's standard input and output.
bool CallerOnStdio(const Environment& environment);

}  // namespace platform
