#pragma once

#include "getsys/session.h"

namespace lintel {

// " Press (ENTER) to Continue " at row 23; returns when Enter was pressed.
void PressEnterPrompt(getsys::Session& session);

// The page prompt; one key ends it, "E" or "e" in inputText means exit.
void PressEnterOrExitPrompt(getsys::Session& session);

}  // namespace lintel
