/*
 * Runs the door as a real process between pseudo-terminals and checks the files it leaves behind.
 * WriteDoorSys keeps the text and inode of the drop file, StartDoor begins watching the directory
 * and launches the process, and the Expect functions compare the outcome with what was kept. The
 * files must therefore be written before StartDoor, and the checks on the drop file belong after
 * WaitForExit, when the door has finished writing. Waits on a running door keep pumping its
 * terminals.
 */
#include "tests/lintel/kit_door_fixture.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/support/crlf_lines.h"

namespace kitdoor {

// The empty entry after the minutes is index 19 and receives `graphics`. The minutes at index 18
// are the one line ExpectDoorSysWithMinutesLeft allows to differ.
std::vector<std::string> DoorSysLines(std::string graphics) {
  // clang-format off
  std::vector<std::string> lines = {
      "COM1:", "14400", "8", "1", "19200", "Y", "N", "Y", "N", kCallerName,
      "RIVERTON, WY", "307-555-0101", "307-555-0102", "HIDDEN", "50", "12", "03-01-26", "2700",
      std::to_string(kMinutesAtStart), "", "24", "N", "1,2", "1", "12/31/29", "23", "Z", "4",
      "9", "100", "1024", "05/06/70", "C:\\BBS\\", "C:\\BBS\\GEN\\", "SAM SYSOP", "JANE",
      "02:30", "Y", "Y", "N", "7", "0", "02/27/26", "09:05", "18:30", "10", "2", "512", "2048",
      "Regular caller", "3", "4"};
  // clang-format on
  lines[19] = std::move(graphics);
  return lines;
}

bool WaitUntil(TestTerminal& terminal, const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the time, so output that came with the last pump still counts.
  while (!condition()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // A terminal that has hung up ends the wait at once, however much time is left.
    if (left <= 0 || terminal.HungUp()) return false;
    // Pumps for at most 200 ms at a time, so a condition that does not depend on this terminal's
    // output is looked at again soon.
    terminal.Pump(static_cast<int>(std::min<long long>(left, 200)));
  }
  return true;
}

bool RowHolds(const TestTerminal& terminal, int row, std::string_view text) {
  return terminal.RowText(row).find(text) != std::string::npos;
}

// Looks at one row at a time, so a text that runs over a row's end is not found.
bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (RowHolds(terminal, row, text)) return true;
  }
  return false;
}

int RowOf(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (RowHolds(terminal, row, text)) return row;
  }
  // Rows count from 1, which leaves 0 free to mean none.
  return 0;
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ino_t InodeOf(const std::filesystem::path& path) {
  struct stat info {};
  // 0 stands for a file that cannot be examined, such as a missing one.
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Non-blocking, so that Changes can read until nothing is left; close-on-exec, so that the door
// does not inherit the descriptor.
DirectoryWatch::DirectoryWatch(const std::string& path)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(),
                                   IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                       IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE) < 0) {
    ADD_FAILURE() << "inotify: " << std::strerror(errno);
  }
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) close(fd_);
}

const std::vector<DirectoryWatch::Change>& DirectoryWatch::Changes() {
  // The events are read in place through a pointer, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    // An empty queue makes the non-blocking read fail, which is the normal way out of the loop.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The name is padded with NUL bytes; building the string from the pointer drops them. Events
      // on the directory itself carry no name.
      changes_.push_back({event->mask, event->len > 0 ? std::string(event->name) : ""});
      // Events vary in length: the header is followed by `len` bytes of name, padding included.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changes_;
}

std::set<std::string> DirectoryWatch::ChangedNames() {
  std::set<std::string> names;
  std::set<std::string> renamedAway;
  for (const Change& change : Changes()) {
    if (change.mask & IN_MOVED_FROM) {
      renamedAway.insert(change.name);
    } else {
      names.insert(change.name);
    }
  }
  // Done after the loop because a temporary's creation and writes are recorded before its move. If
  // T is created, written and renamed to DOOR.SYS, only DOOR.SYS remains.
  for (const std::string& name : renamedAway) names.erase(name);
  return names;
}

int DirectoryWatch::Count(uint32_t mask, std::string_view name) {
  int count = 0;
  for (const Change& change : Changes()) {
    // One matching bit is enough, and an event counts once even when `mask` names several kinds.
    if ((change.mask & mask) && change.name == name) ++count;
  }
  return count;
}

void KitDoorTest::WriteConfiguration(std::string_view name) {
  directory_.WriteFile(name, "c:\\door.sys\r\n " + kBbsName + " \r\nSam\r\nSysop\r\n");
}

void KitDoorTest::WriteDoorSys(const std::vector<std::string>& lines) {
  doorSys_ = testsupport::CrLfLines(lines);
  directory_.WriteFile("DOOR.SYS", doorSys_);
  // Taken after the write, to tell later whether the name leads to a different file.
  doorSysInode_ = InodeOf(directory_.PathOf("DOOR.SYS"));
}

void KitDoorTest::StartDoor(std::vector<std::string> words, TestTerminal* console,
                            std::map<std::string, std::string> extra,
                            std::optional<std::string> faketime) {
  std::vector<std::string> args{kDoorPath};
  args.insert(args.end(), words.begin(), words.end());
  auto env = DoorProcess::BasicEnvironment();
  env["LINTEL_COM1"] = callerOnStdio_ ? "stdio" : caller_.SlavePath();
  env["LINTEL_CONSOLE"] = console != nullptr ? console->SlavePath() : "none";
  env["LINTEL_DRIVE_C"] = directory_.Path();
  // Applied last, so a test can override the settings above.
  for (auto& [name, value] : extra) env[name] = value;
  // Created after the test's own files are written and before the process starts, so it records
  // the door's changes and not the set-up.
  watch_ = std::make_unique<DirectoryWatch>(directory_.Path());
  door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
  if (faketime) door_->UseFaketime(*faketime);
  if (callerOnStdio_) {
    // As a BBS on Linux runs a door: the caller's pseudo-terminal is its standard input and
    // output and its controlling terminal, so a hang-up also sends it SIGHUP.
    door_->SetStandardInput(caller_.SlavePath());
    door_->SetStandardOutput(caller_.SlavePath());
    door_->SetControllingTerminal(caller_.SlavePath());
  }
  bool started = console != nullptr ? door_->Start({&caller_, console}) : door_->Start({&caller_});
  ASSERT_TRUE(started) << door_->StartError();
}

std::optional<int> KitDoorTest::WaitForExit(TestTerminal* console) {
  // Both terminals are pumped while waiting; a door blocked on a full terminal could not exit.
  if (console != nullptr) return door_->WaitForExitPumping(kWaitMs, {&caller_, console});
  return door_->WaitForExitPumping(kWaitMs, {&caller_});
}

void KitDoorTest::ExpectDropFileReplacedOnce(std::set<std::string> alsoChanged) {
  alsoChanged.insert("DOOR.SYS");
  // The sets must be equal, so a temporary left behind or another touched file fails here.
  EXPECT_EQ(watch_->ChangedNames(), alsoChanged);
  EXPECT_EQ(watch_->Count(IN_MOVED_TO, "DOOR.SYS"), 1) << "DOOR.SYS replaced once";
  EXPECT_EQ(watch_->Count(IN_MODIFY | IN_CLOSE_WRITE, "DOOR.SYS"), 0)
      << "DOOR.SYS written in place";
  EXPECT_NE(InodeOf(directory_.PathOf("DOOR.SYS")), doorSysInode_);
}

void KitDoorTest::ExpectDoorSysWithMinutesLeft(std::set<int> minutesLeft) {
  auto written = directory_.ReadFile("DOOR.SYS");
  ASSERT_TRUE(written.has_value());
  std::vector<std::string> lines = testsupport::SplitCrLf(*written);
  std::vector<std::string> given = testsupport::SplitCrLf(doorSys_);
  // Stops here on a different line count, before index 18 is used.
  ASSERT_EQ(lines.size(), given.size()) << *written;
  EXPECT_TRUE(written->ends_with("\r\n"));
  EXPECT_TRUE(minutesLeft.contains(std::atoi(lines[18].c_str()))) << "line 19: " << lines[18];
  // With the minutes put back to the given value, the comparison below covers every other line
  // exactly.
  lines[18] = given[18];
  EXPECT_EQ(lines, given);
}

void KitDoorTest::ExpectProbeAndPrompt(std::string_view probeResult) {
  ASSERT_TRUE(caller_.WaitForText(probeResult, kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Your answer: ", kWaitMs)) << caller_.ScreenText();
}

// `heard` is separate from `typed` because the text the door keeps can differ from the keys sent,
// for instance after a backspace.
void KitDoorTest::AnswerAndExpectClosingTexts(std::string_view typed, std::string_view heard) {
  caller_.Send(typed);
  caller_.Send(Keys::kEnter);
  ASSERT_TRUE(caller_.WaitForText("You said [" + std::string(heard) + "]", kWaitMs))
      << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Thank you for using KITDOOR", kWaitMs)) << caller_.ScreenText();
  ASSERT_TRUE(caller_.WaitForText("Please wait while " + kBbsName + " reloads.", kWaitMs))
      << caller_.ScreenText();
}

}  // namespace kitdoor
