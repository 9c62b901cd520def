#pragma once

// A remote call for the benchmarks: the door kit's session on the line the environment names
// (LINTEL_COM1 and the rest), opened and armed as start-up leaves it, with the session record
// of a caller with ANSI and time to spare.
#include <map>
#include <string>

#include "getsys/session.h"
#include "lintel/open_line.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/host_services.h"

namespace bench {

class DoorCall {
 public:
  explicit DoorCall(std::map<std::string, std::string> settings)
      : environment_(std::move(settings)), host_(environment_), session_(host_.services()) {
    getsys::SessionRecord& r = session_.record;
    r.crLf = "\r\n";
    r.escChar = "\x1b";
    r.cursorRow = 1;
    r.cursorCol = 1;
    r.displayOn = -1;
    r.ansiDetected = -1;
    r.ansiGraphics = -1;
    r.localMode = 0;
    r.commPort = 1;
    r.userName = "BENCH CALLER";
    r.minutesAtStart = 600;
    r.minutesLeft = 600;
    r.logonMinute = platform::MinutesOfDay(host_.services().clock.Now());
    r.doorStartMinute = r.logonMinute;
    r.keyboardTimeoutSeconds = 300;
    r.dropFileKind = getsys::kGtuserBbs;
    lintel::OpenCallerLine(session_);
    lintel::ArmCarrierNotification(session_);
  }
  getsys::Session& session() { return session_; }

 private:
  platform::MapEnvironment environment_;
  platform::HostServices host_;
  getsys::Session session_;
};

}  // namespace bench
