#pragma once

#include <utility>

#include "display/report_run_time_error.h"
#include "getsys/session.h"
#include "platform/run_time_error.h"

namespace display {

// A module's error trap: a run-time error inside `body` is reported and ends the program.
template <typename Body>
decltype(auto) WithErrorTrap(getsys::Session& session, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (const platform::RunTimeError& error) {
    ReportRunTimeError(session, error.code, error.location, error.file);
  }
}

}  // namespace display
