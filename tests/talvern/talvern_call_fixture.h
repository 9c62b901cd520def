#pragma once

// What the whole calls of TALVERN share: the built door started as a BBS starts it, in a copy
// of the sample set-up, with the caller's line (and, where it matters, the sysop's console) on
// pseudo-terminals, its waits sped up with libfaketime; the looks at what the caller received.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/local_console.h"
#include "platform/locations.h"
#include "tests/getsys/pcboard_test_files.h"
#include "tests/support/crlf_lines.h"
#include "tests/support/door_process.h"
#include "tests/support/file_writes.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_terminal.h"
#include "tests/talvern/door_texts.h"

namespace talverntest {

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::FileWrites;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: a loaded machine may be slow, and every wait is for a condition.
inline constexpr int kWaitMs = 40000;

inline const std::string kKestridePath = LINTEL_BINARY_DIR "/bin/kestride";

inline constexpr std::string_view kPlainEnterPrompt =
    "                            Press (ENTER) to Continue ";
inline constexpr std::string_view kThanks = "Thank you for using TALVERN";
inline constexpr std::string_view kNotFound = "File not found!";
// Pieces only one screen file holds.
inline constexpr std::string_view kPlainMenuText = "T A L V E R N";
inline constexpr std::string_view kGoodbyeText = "Talvern hands you back to the BBS now.";
inline constexpr std::string_view kBulletinText = "Tonight's event list so far:";

inline const std::string kTildes(77, '~');

inline std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// Where the kit's writer starts a centred text: (80 - length) / 2, at least column 1; as an
// index into a row.
inline size_t CentredAt(std::string_view text) {
  return static_cast<size_t>(std::max<int>(1, (80 - static_cast<int>(text.size())) / 2)) - 1;
}
// A whole row holding only `text`, centred.
inline std::string CentredRow(std::string_view text) {
  std::string row = Blanks(CentredAt(text)) + std::string(text);
  return row + Blanks(80 - row.size());
}

// The local date of `when` as MM-DD-YYYY.
inline std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

inline size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

inline std::string ReadSample(const std::string& name) {
  std::string path = (kSamples / name).string();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// A RIP or plain screen as the door sends it line by line: each line, NUL, CR LF.
inline std::string SentLineByLine(std::string_view file) {
  std::string sent;
  for (const std::string& line : testsupport::SplitCrLf(file))
    sent += line + std::string("\0\r\n", 3);
  return sent;
}

// Bytes as a C++ literal would show them, for failure messages.
inline std::string Visible(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\x1b') {
      text += "\\e";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n\n";
    } else if (c < 32 || c == 127) {
      text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// What a terminal showed after the bytes it received up to `end`: they are played into a
// headless console, which reads ANSI as the caller's terminal does.
class ScreenAt {
 public:
  ScreenAt(std::string_view received, size_t end) { screen_.WriteConsole(received.substr(0, end)); }
  std::string Row(int row) const { return screen_.RowText(row); }
  // Foreground | background << 4 | blink << 7, as a PC attribute.
  int Attribute(int row, int column) const { return screen_.CellAt(row, column).attribute; }

 private:
  platform::LocalConsole screen_;
};

// Pumps the terminals until `condition` holds or `timeoutMs` has passed.
inline bool PumpUntil(const std::vector<TestTerminal*>& terminals,
                      const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    for (TestTerminal* terminal : terminals) terminal->Pump(terminals.size() == 1 ? 50 : 10);
  }
  return true;
}

// The row of the screen that holds `text`, 0 when none does.
inline int RowOf(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}
inline bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
  return RowOf(terminal, text) != 0;
}

class TalvernCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kDoorPath)) << kDoorPath << " is not built";
    ASSERT_FALSE(DoorProcess::FaketimeLibrary().empty()) << "libfaketime is not installed";
    fs::copy(kSamples, directory_.Path(), fs::copy_options::recursive);
    doorSys_ = *directory_.ReadFile("node1/DOOR.SYS");
  }

  // Replaces line `number` (from 1) of the caller's DOOR.SYS.
  void SetDoorSysLine(size_t number, const std::string& text) {
    std::vector<std::string> lines = testsupport::SplitCrLf(doorSys_);
    ASSERT_LT(number - 1, lines.size());
    lines[number - 1] = text;
    doorSys_.clear();
    for (const std::string& line : lines) doorSys_ += line + "\r\n";
    directory_.WriteFile("node1/DOOR.SYS", doorSys_);
  }
  std::vector<std::string> DoorSysLines() {
    return testsupport::SplitCrLf(directory_.ReadFile("node1/DOOR.SYS").value_or(""));
  }

  // Starts "talvern TALVERN.CFG /FD" (or `words`) in the set-up's directory, the caller on
  // COM1 and the sysop's console on `sysop` (headless when null).
  void StartDoor(TestTerminal* sysop = nullptr,
                 std::vector<std::string> words = {"TALVERN.CFG", "/FD"},
                 const char* clock = kFastClock) {
    sysop_ = sysop;
    std::vector<std::string> args{kDoorPath};
    args.insert(args.end(), words.begin(), words.end());
    auto env = DoorProcess::BasicEnvironment();
    env["LINTEL_DRIVE_C"] = directory_.Path();
    env["LINTEL_COM1"] = caller_.SlavePath();
    env["LINTEL_CONSOLE"] = sysop != nullptr ? sysop->SlavePath() : "none";
    dropFileWrites_ = std::make_unique<FileWrites>(directory_.PathOf("node1").string());
    started_ = std::chrono::steady_clock::now();
    startedAt_ = std::time(nullptr);
    door_ = std::make_unique<DoorProcess>(args, env, directory_.Path());
    door_->UseFaketime(clock);
    bool ok = sysop != nullptr ? door_->Start({&caller_, sysop}) : door_->Start({&caller_});
    ASSERT_TRUE(ok) << door_->StartError();
  }

  std::vector<TestTerminal*> Terminals() {
    if (sysop_ != nullptr) return {&caller_, sysop_};
    return {&caller_};
  }

  std::optional<int> WaitForExit() {
    if (sysop_ != nullptr) return door_->WaitForExitPumping(kWaitMs, {&caller_, sysop_});
    return door_->WaitForExitPumping(kWaitMs, {&caller_});
  }

  // What `terminal` received since the last Type() on the caller's line.
  std::string Since(const TestTerminal& terminal, size_t mark) const {
    return terminal.Received().substr(std::min(mark, terminal.Received().size()));
  }
  std::string CallerSince() const { return Since(caller_, mark_); }

  // The caller types `keys`; what arrives from here on is looked at by the waits below.
  void Type(std::string_view keys) {
    mark_ = caller_.Received().size();
    if (sysop_ != nullptr) sysopMark_ = sysop_->Received().size();
    caller_.Send(keys);
  }
  // The sysop types `keys` on the console.
  void SysopTypes(std::string_view keys) {
    sysopMark_ = sysop_->Received().size();
    sysop_->Send(keys);
  }
  void Answer(std::string_view answer) { Type(std::string(answer) + std::string(Keys::kEnter)); }

  // Waits until the caller has been sent `bytes` `times` times since the last Type().
  ::testing::AssertionResult CallerGets(std::string_view bytes, size_t times = 1) {
    if (PumpUntil(Terminals(), [&] { return Count(CallerSince(), bytes) >= times; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "waited for \"" << Visible(bytes) << "\" x" << times << "; since the last keys:\n"
           << Visible(CallerSince()) << "\nscreen:\n"
           << caller_.ScreenText() << "\nprogram output:\n"
           << door_->Output();
  }

  // Waits until the caller has been sent the screen file `name` whole, as the door sends it
  // in blocks: every byte but the last (a line end).
  ::testing::AssertionResult CallerGetsFile(const std::string& name) {
    const std::string file = ReadSample(name);
    return CallerGets(std::string_view(file).substr(0, file.size() - 1));
  }

  // Waits until the caller's screen shows `text`.
  ::testing::AssertionResult CallerShows(std::string_view text) {
    if (PumpUntil(Terminals(), [&] { return ScreenHolds(caller_, text); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "caller's screen lacks \"" << text << "\":\n"
                                         << caller_.ScreenText() << "\nsince the last keys:\n"
                                         << Visible(CallerSince());
  }

  // Waits until the sysop's screen shows `text`, or has been painted with it since the last
  // keys (a text the door clears again at once may never stand on the screen when we look).
  ::testing::AssertionResult SysopSees(std::string_view text) {
    if (PumpUntil(Terminals(), [&] {
          return ScreenHolds(*sysop_, text) ||
                 sysop_->Received().find(text, sysopMark_) != std::string::npos;
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "sysop's screen lacks \"" << text << "\":\n"
                                         << sysop_->ScreenText();
  }

  // The sysop's screen shows `text` while the sysop's batch file still runs, that is before
  // the ANSI menu comes back to the caller.
  ::testing::AssertionResult SysopSeesWhileTheBatchRuns(std::string_view text) {
    auto menuBack = [&] { return CallerSince().find(kAnsiMenuText) != std::string::npos; };
    PumpUntil(Terminals(), [&] { return ScreenHolds(*sysop_, text) || menuBack(); });
    if (ScreenHolds(*sysop_, text) && !menuBack()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" not on the sysop's screen while the batch file ran:\n"
           << sysop_->ScreenText();
  }

  // The menu has been drawn (again) since the last keys and the prompt waits at row 21,
  // column 4.
  void ExpectAnsiMenu() {
    ASSERT_TRUE(CallerGets(kAnsiMenuText));
    ASSERT_TRUE(CallerGets(kPrompt));
    // The cursor waits just after the prompt.
    ASSERT_TRUE(
        PumpUntil(Terminals(), [&] { return caller_.CursorColumn() == 4 + int(kPrompt.size()); }));
    EXPECT_EQ(caller_.RowText(21).substr(3, kPrompt.size()), kPrompt);
    EXPECT_EQ(caller_.CursorRow(), 21);
  }

  // The caller's part of V in the ANSI and plain menus: the list, the kit's Enter prompt after
  // it, then the second one.
  void ViewTheListWithTwoPrompts(std::string_view listLine) {
    Answer("V");
    ASSERT_TRUE(CallerGets(listLine));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    EXPECT_EQ(CallerSince().find(kPrompt), std::string::npos) << "menu before the second prompt";
    Type(Keys::kEnter);
  }

  // After the call: the log holds one header record, its caller line for `loggedName` with
  // `blanksAfterName` blanks up to the date's zone.
  void ExpectOneLogHeader(const std::string& loggedName, size_t blanksAfterName) {
    auto log = directory_.ReadFile("TALVERN.LOG");
    ASSERT_TRUE(log.has_value()) << "no TALVERN.LOG";
    std::vector<std::string> lines = testsupport::SplitCrLf(*log);
    ASSERT_EQ(lines.size(), 3u) << Visible(*log);
    EXPECT_TRUE(log->ends_with("\r\n"));
    EXPECT_EQ(lines[0], kTildes);
    EXPECT_EQ(lines[2], kTildes);
    const std::string start = "User: " + loggedName + Blanks(blanksAfterName) + "Date: ";
    EXPECT_TRUE(lines[1].starts_with(start)) << '"' << lines[1] << '"';
    const std::regex rest(R"((0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-20[0-9][0-9] {12}Time: )"
                          R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])");
    EXPECT_TRUE(std::regex_match(lines[1].substr(std::min(start.size(), lines[1].size())), rest))
        << '"' << lines[1] << '"';
    // The call's date (the sped-up clock may have passed midnight since the start).
    const std::string date = lines[1].substr(std::min(start.size(), lines[1].size()), 10);
    EXPECT_TRUE(date == DateText(startedAt_) || date == DateText(startedAt_ + 86400)) << date;
  }

  void ExpectEventList(const std::vector<std::string>& lines) {
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(directory_.ReadFile("TALVERN.BAT").value_or("(none)"), expected);
  }

  // DOOR.SYS as the BBS gave it, written back once with `name` and the minutes left.
  void ExpectDoorSysWrittenBack(const std::string& name) {
    EXPECT_EQ(dropFileWrites_->Of("DOOR.SYS"), 1) << "DOOR.SYS written once";
    std::vector<std::string> given = testsupport::SplitCrLf(doorSys_);
    std::vector<std::string> written = DoorSysLines();
    ASSERT_EQ(written.size(), given.size());
    EXPECT_EQ(written[9], name);
    // 60 minutes at the start; the sped-up clock uses some of them.
    auto realSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
    int minutesLeft = std::atoi(written[18].c_str());
    EXPECT_LE(minutesLeft, 60) << written[18];
    EXPECT_GE(minutesLeft, 60 - 1 - static_cast<int>(realSeconds * 10 / 60)) << written[18];
    written[9] = given[9];
    written[18] = given[18];
    // The last call's date comes back in the form the record holds it in.
    given[16] = "12-20-26";
    EXPECT_EQ(written, given);
  }

  void ExpectDoorSysUntouched() {
    EXPECT_EQ(dropFileWrites_->Of("DOOR.SYS"), 0);
    EXPECT_EQ(directory_.ReadFile("node1/DOOR.SYS"), doorSys_);
  }

  // The ANSI caller gets past the banner: its prompt, Enter, the menu.
  void AnsiBannerAndMenu() {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ExpectAnsiMenu();
  }

  // A in the ANSI menu: the confirmation, then the menu again.
  void SignUp() {
    Answer("A");
    ASSERT_TRUE(CallerGets(kAdded));
    ExpectAnsiMenu();
  }

  // Q in the ANSI menu: the first closing screen and its Enter prompt, the second screen,
  // the closing texts.
  void AnsiQuit() {
    Answer("Q");
    ASSERT_TRUE(CallerGets(kNotifyText));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    Type(Keys::kEnter);
    ASSERT_TRUE(CallerGets(kGoodbyeText));
    ASSERT_TRUE(CallerShows(kReload));
    EXPECT_TRUE(ScreenHolds(caller_, kThanks));
    EXPECT_FALSE(ScreenHolds(caller_, kGoodbyeText)) << "cleared before the closing texts";
  }

  TempDirectory directory_{"talvern"};
  TestTerminal caller_;
  TestTerminal* sysop_ = nullptr;
  std::string doorSys_;
  size_t mark_ = 0;
  size_t sysopMark_ = 0;
  std::unique_ptr<FileWrites> dropFileWrites_;
  std::unique_ptr<DoorProcess> door_;
  std::chrono::steady_clock::time_point started_;
  std::time_t startedAt_ = 0;
};

}  // namespace talverntest
