/*
 * Lets a monitor look at this node: arming hands it a callback that builds a fresh status from the
 * live session record whenever it is called. If arming yields a notice instead, the text goes to
 * the log and the local screen, and the call carries on.
 */
#include "lintel/sysop_monitor_arming.h"

#include "lintel/kit_clock.h"
#include "platform/console/local_console.h"
#include "platform/message_log.h"
#include "platform/monitor/sysop_monitor.h"

namespace lintel {

// The names are string literals, so the pointer stays valid and nobody frees it.
const char* DropFileKindName(int16_t kind) {
  switch (kind) {
    case getsys::kPcboardSys:
      return "PCBOARD.SYS";
    case getsys::kUsersSys:
      return "USERS.SYS";
    case getsys::kDoorSys:
      return "DOOR.SYS";
    case getsys::kCallinfoBbs:
      return "CALLINFO.BBS";
    case getsys::kDorinfoDef:
      return "DORINFOx.DEF";
    case getsys::kSfdoorsDat:
      return "SFDOORS.DAT";
    case getsys::kUserinfoDat:
      return "USERINFO.DAT";
    case getsys::kGtuserBbs:
      return "GTUSER.BBS";
    case getsys::kTribbsSys:
      return "TRIBBS.SYS";
    case getsys::kDoor32Sys:
      return "DOOR32.SYS";
    default:
      return "";
  }
}

void ArmSysopMonitor(getsys::Session& session) {
  platform::SysopMonitor* monitor = session.io.monitor;
  if (monitor == nullptr) return;
  const getsys::SessionRecord& r = session.record;
  const int32_t startSecond = SecondsSinceMidnight(session);
  // The session is captured by reference and must outlive the callback's use; startSecond is
  // copied, so online time counts from the arming.
  auto notice = monitor->Arm(session.io.environment, r.nodeNumber, [&session, startSecond] {
    const getsys::SessionRecord& record = session.record;
    platform::NodeStatus status;
    status.userName = record.userName;
    status.dropFile = DropFileKindName(record.dropFileKind);
    status.minutesLeft = record.minutesLeft;
    status.idleSeconds = SecondsSince(session, record.lastKeySecond);
    status.onlineSeconds = SecondsSince(session, startSecond);
    return status;
  });
  if (!notice) return;
  // A headless node's screen is read by nobody: the log says why its monitor is off.
  platform::LogMessage(session.io.log, platform::LogLevel::kNotice, *notice);
  platform::LocalConsole& console = session.io.console;
  // The log gets the whole notice; the screen gets 79 characters, which keeps it from filling an
  // 80-column row and wrapping.
  console.Print(notice->substr(0, 79));
  console.NewLine();
}

}  // namespace lintel
