#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "monitor/status_query.h"
#include "platform/clock.h"

namespace monitor {

// Asks every door in `directory` for its status, all at once, and waits up to `timeoutMs`
// on `clock` for the answers; sockets left over by doors that died are removed and not
// listed. A directory that cannot be read lists nothing and says why in `error`.
std::vector<ListedNode> ListNodes(const std::string& directory, const platform::Clock& clock,
                                  std::string& error, int timeoutMs = kAnswerTimeoutMs);

// The listing as the sysop reads it; every text of a door's shown as glyphs.
void PrintListing(const std::vector<ListedNode>& nodes, const std::string& directory,
                  std::ostream& out);
// The listing as JSON, for scripts: texts as UTF-8 (CP437 converted), times in seconds.
void PrintListingJson(const std::vector<ListedNode>& nodes, const std::string& directory,
                      std::ostream& out);

// "1:02:03" or "2:03".
std::string DurationText(int seconds);
// "attached", "attached +1 watching", "-".
std::string SysopText(const platform::NodeStatus& status);
// "screen file HELP.DAT" (CP437 bytes as they came).
std::string ActivityText(const platform::NodeStatus& status);

}  // namespace monitor
