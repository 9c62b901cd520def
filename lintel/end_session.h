#pragma once

#include <string_view>

#include "getsys/session.h"

namespace lintel {

// The end of every call: "Y" with the closing texts, "N" quietly; then the drop file is
// written back by its kind, the line is released and the program ends (exit code 0).
[[noreturn]] void EndSession(getsys::Session& session, std::string_view mode);

}  // namespace lintel
