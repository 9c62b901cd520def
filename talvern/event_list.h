#pragma once

#include <string>

#include "getsys/session.h"
#include "talvern/identity.h"

namespace talvern {

// The event-list line of a caller: "VORDIX " and the name without control bytes and the
// characters a batch line treats specially (| < > %), blanks to the next print zone, "/TALVERN".
std::string EventListLine(const std::string& userName);

// A: upper-cases userName, appends the caller to TALVERN.BAT and confirms.
void AddToEventList(getsys::Session& session, Presentation presentation);

// V: shows TALVERN.BAT with its Enter prompts.
void ViewEventList(getsys::Session& session, Presentation presentation);

// 1: runs the sysop's TAL001.BAT; its output goes to the local screen only.
void RunSysopBatch(getsys::Session& session);

}  // namespace talvern
