#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "getsys/session.h"

namespace lintel {

// How much of a screen goes to the line in one write; an abort key stops a send within it.
inline constexpr size_t kScreenPieceBytes = 16 * 1024;

// Shows a screen file line by line, paging every 21 lines; a file with cursor movements is
// sent as one joined text. `fileName` is trimmed of blanks in place.
void ShowTextFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                  int16_t clearFirst);

// Sends a screen file as it is, in pieces of kScreenPieceBytes; with `abortable` the caller's
// Q, X or blank or a local key stops it. `fileName` is trimmed of blanks in place.
void SendScreenFile(getsys::Session& session, std::string& fileName, int16_t pauseAfter,
                    int16_t abortable);

// "File not found!" and a 2-second pause when the file is missing; true when it exists.
bool ScreenFileExists(getsys::Session& session, const std::string& fileName);

}  // namespace lintel
