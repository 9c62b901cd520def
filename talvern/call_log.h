#pragma once

#include <string>

#include "getsys/session.h"

namespace talvern {

// The caller line of a call's header record: "User: " name (without control bytes), "Date: " MM-DD-YYYY and
// "Time: " HH:MM:SS, each in its print zone.
std::string CallerLine(const std::string& userName, const std::string& date,
                       const std::string& time);

// Appends the call's three-line header record to TALVERN.LOG.
void AppendCallLogHeader(getsys::Session& session);

}  // namespace talvern
