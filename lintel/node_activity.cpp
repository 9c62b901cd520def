/*
 * Reports the node's activity to the sysop monitor when the session has one; a scope object puts
 * the previous activity and detail back on destruction, so nested scopes must end in reverse
 * order.
 */
#include "lintel/node_activity.h"

#include "platform/monitor/sysop_monitor.h"

namespace lintel {

NodeActivityScope::NodeActivityScope(getsys::Session& session, platform::NodeActivity activity,
                                     std::string detail)
    : session_(session) {
  platform::SysopMonitor* monitor = session_.io.monitor;
  if (monitor == nullptr) return;
  // Both must be read before SetActivity replaces them.
  before_ = monitor->Activity();
  beforeDetail_ = monitor->ActivityDetail();
  monitor->SetActivity(activity, std::move(detail));
}

NodeActivityScope::~NodeActivityScope() {
  if (session_.io.monitor != nullptr) session_.io.monitor->SetActivity(before_, beforeDetail_);
}

void SetNodeActivity(getsys::Session& session, platform::NodeActivity activity) {
  if (session.io.monitor != nullptr) session.io.monitor->SetActivity(activity);
}

}  // namespace lintel
