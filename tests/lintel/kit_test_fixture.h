#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/report_run_time_error.h"
#include "display/status_line.h"
#include "getsys/session.h"
#include "lintel/open_line.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/run_time_error.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace kittest {

using testsupport::FileWrites;

// Text files as the BBS and the sysop write them: every line ended by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) text += piece;
  return text;
}

inline size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

inline std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The sysop's scripted keyboard, taking a picture of the local screen whenever `trigger` is
// read.
class PictureKeyboard final : public platform::Keyboard {
 public:
  PictureKeyboard(testsupport::ScriptedKeyboard& keys, const platform::LocalConsole& console,
                  std::string trigger)
      : keys_(keys), console_(console), trigger_(std::move(trigger)) {}

  std::string ReadKey() override {
    std::string key = keys_.ReadKey();
    if (key == trigger_) {
      std::vector<std::string> rows;
      for (int row = 1; row <= platform::kScreenRows; ++row) {
        rows.push_back(TrimRight(console_.RowText(row)));
      }
      pictures.push_back(rows);
    }
    return key;
  }
  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override { return keys_.HasPendingInput(); }
  std::optional<int64_t> NextArrivalMs() const override { return keys_.NextArrivalMs(); }

  std::vector<std::vector<std::string>> pictures;

 private:
  testsupport::ScriptedKeyboard& keys_;
  const platform::LocalConsole& console_;
  std::string trigger_;
};

// What the caller's terminal shows after receiving `sent`: the bytes played into a second,
// headless console, which reads ANSI as a caller's terminal does.
class CallerScreen {
 public:
  explicit CallerScreen(std::string_view sent) { screen_.WriteConsole(sent); }
  std::string Row(int row) const { return TrimRight(screen_.RowText(row)); }
  int CursorRow() const { return screen_.CursorRow(); }
  int CursorColumn() const { return screen_.CursorColumn(); }

 private:
  platform::LocalConsole screen_;
};

// A fresh temporary directory as drive C: (and its sub-directory D as drive D:), the current
// directory while the test runs (LINTEL.ERR goes there), with a session on the test services.
struct KitWorld {
  KitWorld()
      : driveD(MadeDirectory(dir, "D")),
        t({{"LINTEL_DRIVE_C", dir.Path()}, {"LINTEL_DRIVE_D", driveD}}) {}

  static std::string MadeDirectory(const testsupport::TempDirectory& in, std::string_view name) {
    in.MakeDirectory(name);
    return in.PathOf(name).string();
  }

  testsupport::TempDirectory dir{"lintel-kit"};
  std::string driveD;
  testsupport::TestSession t;
};

class KitTest : public ::testing::Test {
 protected:
  KitTest() : world_(std::make_unique<KitWorld>()) {}

  void SetUp() override {
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(world_->dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(oldDirectory_); }

  // Starts again with a new directory and session (for tables whose cases each need one).
  void Fresh() {
    auto next = std::make_unique<KitWorld>();
    std::filesystem::current_path(next->dir.Path());
    world_ = std::move(next);
  }

  getsys::Session& session() { return world_->t.session; }
  getsys::SessionRecord& record() { return world_->t.session.record; }
  testsupport::TestServices& io() { return world_->t.io; }
  testsupport::ScriptedLine& line() { return world_->t.io.line; }
  testsupport::ScriptedKeyboard& keyboard() { return world_->t.io.keyboard; }
  platform::ManualClock& clock() { return world_->t.io.clock; }
  platform::LocalConsole& console() { return world_->t.io.console; }
  const testsupport::TempDirectory& dir() const { return world_->dir; }

  // A remote call in progress: an ANSI caller on COM1 with an hour left, the first status
  // line drawn and the carrier watch armed, nothing sent yet.
  void RemoteCall() {
    getsys::SessionRecord& r = record();
    r.doorName = "TALVERN ";
    r.doorVersion = "1.0";
    r.userName = "John Doe";
    r.bbsProgramName = "Wildcat!";
    r.connectSpeed = "14400";
    r.commPort = 1;
    r.nodeNumber = 1;
    r.minutesAtStart = 60;
    r.doorStartMinute = platform::MinutesOfDay(clock().Now());
    r.logonMinute = r.doorStartMinute;
    r.logonTimeText = platform::TimeText(clock().Now()).substr(0, 5);
    display::DrawStatusLine(session());
    lintel::ArmCarrierNotification(session());
    line().ClearSent();
  }

  // Monotonic milliseconds `ms` from now, for scripting arrivals.
  int64_t In(int64_t ms) const { return world_->t.io.clock.MonotonicMs() + ms; }
  int64_t Ms() const { return world_->t.io.clock.MonotonicMs(); }
  int32_t SecondOfDay() const { return platform::SecondsOfDay(world_->t.io.clock.Now()); }

  std::string TakeSent() {
    std::string sent = line().Sent();
    line().ClearSent();
    return sent;
  }

  // Runs `body`, which must end the program; true when it ended with exit code 0.
  bool Ended(const std::function<void()>& body) {
    try {
      body();
    } catch (const platform::ProgramExit& exit) {
      return exit.exitCode == 0;
    }
    return false;
  }

  // A local screen row without its trailing blanks.
  std::string Row(int row) { return TrimRight(console().RowText(row)); }
  // Rows 1 to 25, one a line.
  std::string Screen() {
    std::string text;
    for (int row = 1; row <= platform::kScreenRows; ++row) text += Row(row) + "\n";
    return text;
  }

  std::vector<std::string> ErrorLog() const {
    std::optional<std::string> text = world_->dir.ReadFile("LINTEL.ERR");
    std::vector<std::string> lines;
    if (!text) return lines;
    std::string_view rest = *text;
    while (!rest.empty()) {
      size_t end = rest.find("\r\n");
      lines.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 2);
    }
    return lines;
  }
  // The LINTEL.ERR line written now; `file`: what it names, where there is one.
  std::string LoggedNow(int16_t code, int16_t location, std::string_view file = {}) {
    platform::WallTime now = clock().Now();
    return display::ErrorLogLine(code, location, platform::DateText(now), platform::TimeText(now),
                                 file);
  }

  // Every file under the directory (relative names), to see what was written.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world_->dir.Path())) {
      if (entry.is_regular_file()) {
        names.push_back(std::filesystem::relative(entry.path(), world_->dir.Path()).string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::unique_ptr<KitWorld> world_;
  std::filesystem::path oldDirectory_;
};

}  // namespace kittest
