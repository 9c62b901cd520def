#pragma once

#include <cstdint>

#include "getsys/session.h"
#include "platform/console/local_console.h"

namespace display {

// Copies the local text screen into `buffer` (2000 cells, row after row). `page` and `fast`
// are accepted as the PC took them; there is one page and no snow to avoid.
void ScrSave(getsys::Session& session, platform::ScreenImage& buffer, int16_t page, int16_t fast);
void CopyTextScreen(getsys::Session& session, platform::ScreenImage& destination, int16_t page,
                    int16_t fast);

// Repaints rows 1-23 of a saved screen on both screens, run by run through WriteText.
void RestoreScreen(getsys::Session& session, const platform::ScreenImage& buffer);

}  // namespace display
