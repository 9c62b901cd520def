#pragma once

#include <functional>

#include "getsys/session.h"

namespace lintel {

// Chooses and runs the reader by the end of dropFilePath (already trimmed and upper-cased),
// through the table of drop-file formats. For GTUSER.BBS `readGtuserConfigLines` runs first
// (the start-up reads configuration lines 5 and 6 there). An unknown name shows the
// configuration-error lines and ends the program after 3 seconds.
void SelectDropFileReader(getsys::Session& session,
                          const std::function<void()>& readGtuserConfigLines);

}  // namespace lintel
