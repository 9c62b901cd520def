#pragma once

#include <string_view>

#include "getsys/session.h"
#include "platform/dos/file_lock.h"

namespace platform {
class LocalConsole;
}

namespace display {

// The lock wait of the session's shared files: it sleeps in the session's wait, a hang-up
// ends it (and the call) at once, and its messages go to the sysop's screen (the last one is
// kept for the error reporter) and to the session's log.
platform::LockWait SessionLockWait(getsys::Session& session);

// One line on the sysop's screen, row 22, without moving the cursor; never sent to the caller.
void ShowLocalNotice(platform::LocalConsole& console, std::string_view text);

}  // namespace display
