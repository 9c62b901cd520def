#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "getsys/session.h"
#include "lintel/screen_pieces.h"

namespace lintel {

// Shows a screen file line by line, paging every 21 lines; a file with cursor movements is
// sent as one joined text. `fileName` is trimmed of blanks in place.
void ShowTextFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                  int16_t clearFirst);

// Sends a screen file as it is, in pieces of what the line takes in about a second (see
// ScreenPieceBytes); with `abortable` the caller's Q, X or blank or a local key stops it, and
// what the line has not yet taken is dropped. `fileName` is trimmed of blanks in place.
void SendScreenFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                    int16_t abortable);

// "File not found!" and a 2-second pause when the file is missing; true when it exists.
bool ScreenFileExists(getsys::Session& session, const std::string& fileName);

}  // namespace lintel
