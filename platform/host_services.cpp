#include "platform/host_services.h"

#include <errno.h>
#include <strings.h>

#include <string>

#include "platform/environment.h"

namespace platform {

bool CallerOnStdio(const Environment& environment) {
  for (int port = 1; port <= 15; ++port) {
    std::string value = environment.GetOrEmpty("LINTEL_COM" + std::to_string(port));
    if (strcasecmp(value.c_str(), "stdio") == 0) return true;
  }
  return false;
}

HostServices::HostServices(const Environment& environment)
    : inherited_(InheritedDescriptors::Record()),
      lineWaiter_(clock_, {&signals_}),
      line_(environment, clock_, lineWaiter_),
      console_(LocalConsole::Open(environment, CallerOnStdio(environment), clock_)),
      monitor_(clock_, *console_),
      keyboard_(console_->keyboard(), monitor_),
      paths_(environment),
      commands_(paths_, environment, *console_, clock_, waiter_),
      waiter_(clock_, {&signals_, &monitor_}, [this] { console_->Paint(); }),
      // Tagged with the program's own name: the door, or any door built on the kit.
      syslog_(program_invocation_short_name),
      log_(LogSettingOf(environment), program_invocation_short_name, {clock_, waiter_, paths_},
           syslog_),
      services_{clock_,    waiter_,     line_,     *console_, keyboard_,  paths_,
                commands_, environment, &monitor_, &log_,     &inherited_} {
  // A caller who is gone (the BBS's hang-up signal, the line's hang-up or lost carrier) does
  // not wait for a program the door runs, nor for the sysop's key at a PAUSE.
  commands_.SetStopCheck(
      [this] {
        return HangupSignals::Raised() || (line_.IsOpen() && line_.CommCarrierLost() != 0);
      },
      {&line_});
  commands_.SetKeyboard(&keyboard_);
  commands_.SetLog(&log_);
}

}  // namespace platform
