#pragma once

// The minimal kit door started as a BBS starts a door, with its caller's line and the
// sysop's console on pseudo-terminals, its files in a directory of its own that is watched for
// every change.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"

namespace kitdoor {

using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: the probe alone waits three seconds, and the machine may be slow.
inline constexpr int kWaitMs = 30000;
// Five minutes of the faster clock are about fifteen seconds.
inline constexpr int kTimeOutWaitMs = 75000;

inline const std::string kDoorPath = LINTEL_BINARY_DIR "/tests/kit_test_door";
inline const std::string kBbsName = "NightOwl";
inline const std::string kCallerName = "Jane Caller";
inline constexpr int kMinutesAtStart = 45;

// A DOOR.SYS as a BBS writes it for a remote caller on COM1 (52 lines); line 20 is the
// caller's graphics.
std::vector<std::string> DoorSysLines(std::string graphics = "GR");

// Pumps `terminal` until `condition` holds or `timeoutMs` has passed.
bool WaitUntil(TestTerminal& terminal, const std::function<bool()>& condition, int timeoutMs);

bool RowHolds(const TestTerminal& terminal, int row, std::string_view text);
bool ScreenHolds(const TestTerminal& terminal, std::string_view text);
// The row holding `text`, 0 when none does.
int RowOf(const TestTerminal& terminal, std::string_view text);

std::set<std::string> FilesIn(const std::string& directory);
ino_t InodeOf(const std::filesystem::path& path);

// Every change made in one directory while the object lives, as inotify reports it.
class DirectoryWatch {
 public:
  struct Change {
    uint32_t mask;
    std::string name;
  };

  explicit DirectoryWatch(const std::string& path);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // All changes so far, oldest first.
  const std::vector<Change>& Changes();
  // The names that were written, created, removed or renamed into place; a temporary file
  // that was renamed onto its final name counts as that name only.
  std::set<std::string> ChangedNames();
  int Count(uint32_t mask, std::string_view name);

 private:
  int fd_;
  std::vector<Change> changes_;
};

class KitDoorTest : public ::testing::Test {
 protected:
  // The drop file's path in lower case and on drive C:, both as a sysop may write it.
  void WriteConfiguration(std::string_view name = "CFG.TXT");
  void WriteDoorSys(const std::vector<std::string>& lines = DoorSysLines());

  // Starts the door with `words` as its command line, the caller on COM1 and the sysop's
  // console on `console` (none when null); the directory is watched from here on.
  void StartDoor(std::vector<std::string> words, TestTerminal* console = nullptr,
                 std::map<std::string, std::string> extra = {},
                 std::optional<std::string> faketime = std::nullopt);

  std::optional<int> WaitForExit(TestTerminal* console = nullptr);

  // The door's written DOOR.SYS: renamed into place once, never written where it stood, no
  // temporary left beside it, nothing else in the directory touched.
  void ExpectDropFileReplacedOnce(std::set<std::string> alsoChanged = {});

  // What the door wrote back: the file as the BBS gave it, with the minutes the caller has
  // left, one of `minutesLeft`.
  void ExpectDoorSysWithMinutesLeft(std::set<int> minutesLeft);

  // The caller's side of a session up to the question.
  void ExpectProbeAndPrompt(std::string_view probeResult);

  // The caller answers, hears the answer back and the door says goodbye.
  void AnswerAndExpectClosingTexts(std::string_view typed, std::string_view heard);

  TempDirectory directory_{"kit-door"};
  TestTerminal caller_;
  bool callerOnStdio_ = false;
  std::string doorSys_;
  ino_t doorSysInode_ = 0;
  std::unique_ptr<DirectoryWatch> watch_;
  std::unique_ptr<DoorProcess> door_;
};

}  // namespace kitdoor
