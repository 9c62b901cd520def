#pragma once

#include "getsys/session.h"
#include "talvern/identity.h"

namespace talvern {

// The opening banner of the presentation.
void ShowBanner(getsys::Session& session, Presentation presentation);

// Every text of the door's own flow: with a bell, a line break, centred, codes off.
void WriteDoorText(getsys::Session& session, const std::string& text, int16_t colour,
                   int16_t background, int16_t blink, int16_t row);

}  // namespace talvern
