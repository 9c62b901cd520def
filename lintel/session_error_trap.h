#pragma once

#include <utility>

#include "display/report_run_time_error.h"
#include "getsys/session.h"
#include "platform/console/local_console.h"
#include "platform/run_time_error.h"

namespace lintel {

// The kit's error trap: a run-time error inside `body` clears the local screen, is stored in
// errorCode and errorLine and goes to the error reporter, which ends the program.
template <typename Body>
decltype(auto) SessionErrorTrap(getsys::Session& session, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const platform::RunTimeError& error) {
    session.io.console.ClearAll();
    session.record.errorCode = error.code;
    session.record.errorLine = error.location;
    display::ReportRunTimeError(session, error.code, error.location, error.file);
  }
}

}  // namespace lintel
