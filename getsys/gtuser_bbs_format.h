#pragma once

#include <string_view>

#include "getsys/session_record.h"

namespace getsys {

// GTUSER.BBS, one line cut into its fields (port and node come from the door's configuration, not
// from the file). minutesAtStart holds the smaller of the line's two time fields; the reader takes
// off what the caller has spent since logging on. `file` is what a failure names. Failures throw
// RunTimeError. Nothing is written back.
void ParseGtuserBbs(std::string_view bytes, std::string_view file, SessionRecord& record);

}  // namespace getsys
