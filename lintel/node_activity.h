#pragma once

#include <string>

#include "getsys/session.h"
#include "platform/monitor/monitor_protocol.h"

namespace lintel {

// What the node is doing, as lintel-monitor's listing shows it, for as long as this object
// lives; then what it was doing before.
class NodeActivityScope {
 public:
  NodeActivityScope(getsys::Session& session, platform::NodeActivity activity,
                    std::string detail = {});
  ~NodeActivityScope();
  NodeActivityScope(const NodeActivityScope&) = delete;
  NodeActivityScope& operator=(const NodeActivityScope&) = delete;

 private:
  getsys::Session& session_;
  platform::NodeActivity before_ = platform::NodeActivity::kMenu;
  std::string beforeDetail_;
};

// For what does not come back (the end of the call).
void SetNodeActivity(getsys::Session& session, platform::NodeActivity activity);

}  // namespace lintel
