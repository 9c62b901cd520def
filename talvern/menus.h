#pragma once

#include <string_view>

#include "getsys/session.h"
#include "talvern/identity.h"

namespace talvern {

// Whether a menu takes an answer (already upper-cased).
bool MenuAccepts(Presentation presentation, std::string_view answer);

// The menu loop: screen, prompt, answer, action, until the caller quits (or the session core
// ends the call). Never returns.
[[noreturn]] void RunMenus(getsys::Session& session, Presentation presentation);

// The RIP screens' "press C" wait: the prompt again until the answer is "C".
void WaitForC(getsys::Session& session);

}  // namespace talvern
