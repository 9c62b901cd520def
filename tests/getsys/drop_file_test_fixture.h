#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/error_trap.h"
#include "display/report_run_time_error.h"
#include "getsys/session.h"
#include "platform/clock.h"
#include "platform/run_time_error.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace testsupport {

// A session whose drive C: is a fresh temporary directory, which is also the current
// directory (LINTEL.ERR is written there) while the test runs.
class DropFileTest : public ::testing::Test {
 protected:
  DropFileTest() : t_({{"LINTEL_DRIVE_C", dir_.Path()}}) {}

  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  void TearDown() override { std::filesystem::current_path(oldDirectory_); }

  getsys::Session& session() { return t_.session; }
  getsys::SessionRecord& record() { return t_.session.record; }

  // Writes the file C:\<name> and makes it the session's drop file, as the start-up names it
  // (upper-cased, with its drive).
  void PutDropFile(std::string_view name, std::string_view bytes) {
    dir_.WriteFile(name, bytes);
    record().dropFilePath = "C:\\" + std::string(name);
  }
  void PutDropFile(std::string_view name, const std::vector<std::string>& lines) {
    PutDropFile(name, CrLfLines(lines));
  }
  std::optional<std::string> FileText(std::string_view name) const { return dir_.ReadFile(name); }
  // The files of the directory, to see that nothing was left or written.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A message the reporter shows is gone from the screen when the program ends, so it is looked
  // at while the check or reader waits: with the caller hung up, the wait's polling point runs
  // the carrier-loss handler, `atTheWait`.
  void AtTheWait(std::function<void()> atTheWait) {
    int16_t status = 0;
    t_.io.line.CommOpen(1, status, 8, 0, 0, 0, 0);
    t_.io.line.EnableCarrierNotification(true);
    t_.io.line.HangUp();
    t_.io.line.CommCarrierLost();
    session().carrierLossHandler = std::move(atTheWait);
  }

  // Runs `body` under the kit's error trap, as the start-up and the session end run readers
  // and writers; true when it ended the program.
  bool EndsProgram(const std::function<void()>& body) {
    try {
      display::WithErrorTrap(session(), body);
    } catch (const platform::ProgramExit& exit) {
      return exit.exitCode == 0;
    }
    return false;
  }

  // The LINTEL.ERR lines written so far.
  std::vector<std::string> ErrorLog() const {
    std::optional<std::string> text = dir_.ReadFile("LINTEL.ERR");
    return text ? SplitCrLf(*text) : std::vector<std::string>{};
  }
  // The line the error reporter writes now for `code` at `location` about `file`.
  std::string LoggedNow(int16_t code, int16_t location, std::string_view file) {
    platform::WallTime now = t_.io.clock.Now();
    return display::ErrorLogLine(code, location, platform::DateText(now), platform::TimeText(now),
                                 file);
  }
  // `body` ends the program through the error reporter with exactly this one log line; it
  // names `file` when given (else whatever file it names is not looked at).
  void ExpectReported(const std::function<void()>& body, int16_t code, int16_t location,
                      std::optional<std::string> file = std::nullopt) {
    ASSERT_TRUE(EndsProgram(body)) << "expected the program to end";
    if (file) {
      EXPECT_EQ(ErrorLog(), std::vector<std::string>{LoggedNow(code, location, *file)});
      return;
    }
    std::vector<std::string> lines = ErrorLog();
    for (std::string& line : lines) line = line.substr(0, line.find(" FILE "));
    EXPECT_EQ(lines, std::vector<std::string>{LoggedNow(code, location, "")});
  }

  TempDirectory dir_{"lintel-dropfile"};
  TestSession t_;
  std::filesystem::path oldDirectory_;
};

}  // namespace testsupport
