#pragma once

#include <cstdint>
#include <string_view>

#include "getsys/session.h"
#include "getsys/text_drop_file.h"

namespace putsys {

using getsys::PlainNumber;
using getsys::SpacedNumber;
using getsys::TextDropFile;
using getsys::YesNo;

// Replaces the session's drop file (dropFilePath) with `contents`: written to a new file in
// the same directory and renamed over the old one, so the BBS never finds a half-written drop
// file. A failure throws RunTimeError with `location` and leaves the old file whole.
void ReplaceDropFile(const getsys::Session& session, std::string_view contents, int16_t location);
// The same for the lines of `file`, in the character set the drop file was read in.
void ReplaceDropFile(const getsys::Session& session, const TextDropFile& file, int16_t location);

}  // namespace putsys
