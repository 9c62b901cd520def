#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"
#include "lintel/drop_file_formats.h"

namespace lintel {

// Returns when the drop file can be opened; otherwise shows "Error reading System File!!",
// waits 4 seconds (a local key ends the wait) and reports error 53 at `locationId`.
void CheckDropFile(getsys::Session& session, std::string_view path, int16_t locationId);

// The same for a text drop file, which also fails the check when it is empty or its first
// line is not text (a NUL or another control byte than tab): a binary or zeroed file is not
// read, and so never written back from garbage fields.
void CheckTextDropFile(getsys::Session& session, std::string_view path, int16_t locationId);

// The check `check` of the drop file at `path` (nothing for DropFileCheck::kNone).
void CheckDropFile(getsys::Session& session, DropFileCheck check, std::string_view path,
                   int16_t locationId);

// True when `bytes` (the start of a file) hold a first line of text: something before the
// DOS end-of-file mark, and no byte below 32 but tab up to the first line end.
bool StartsWithTextLine(std::string_view bytes);

}  // namespace lintel
