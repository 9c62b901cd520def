// The door TALVERN end to end: the built program started as a BBS starts it, in a copy of the
// sample set-up, with the caller's line (and, where it matters, the sysop's console) on
// pseudo-terminals. Each test is one whole call; its waits are sped up with libfaketime.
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

namespace {

using namespace talverntest;

namespace fs = std::filesystem;
using testsupport::DoorProcess;
using testsupport::Encoding;
using testsupport::FileWrites;
using testsupport::TempDirectory;
using testsupport::TestTerminal;
namespace Keys = testsupport::Keys;

// Generous: a loaded machine may be slow, and every wait is for a condition.
constexpr int kWaitMs = 40000;

const std::string kKestridePath = LINTEL_BINARY_DIR "/bin/kestride";

constexpr std::string_view kPlainEnterPrompt =
    "                            Press (ENTER) to Continue ";
constexpr std::string_view kThanks = "Thank you for using TALVERN";
constexpr std::string_view kNotFound = "File not found!";
// Pieces only one screen file holds.
constexpr std::string_view kPlainMenuText = "T A L V E R N";
constexpr std::string_view kGoodbyeText = "Talvern hands you back to the BBS now.";
constexpr std::string_view kBulletinText = "Tonight's event list so far:";

const std::string kTildes(77, '~');

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// Where the kit's writer starts a centred text: (80 - length) / 2, at least column 1; as an
// index into a row.
size_t CentredAt(std::string_view text) {
  return static_cast<size_t>(std::max<int>(1, (80 - static_cast<int>(text.size())) / 2)) - 1;
}
// A whole row holding only `text`, centred.
std::string CentredRow(std::string_view text) {
  std::string row = Blanks(CentredAt(text)) + std::string(text);
  return row + Blanks(80 - row.size());
}

// The local date of `when` as MM-DD-YYYY.
std::string DateText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

std::string ReadSample(const std::string& name) {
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
std::string SentLineByLine(std::string_view file) {
  std::string sent;
  for (const std::string& line : testsupport::SplitCrLf(file))
    sent += line + std::string("\0\r\n", 3);
  return sent;
}

// Bytes as a C++ literal would show them, for failure messages.
std::string Visible(std::string_view bytes) {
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
bool PumpUntil(const std::vector<TestTerminal*>& terminals, const std::function<bool()>& condition,
               int timeoutMs = kWaitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    for (TestTerminal* terminal : terminals) terminal->Pump(terminals.size() == 1 ? 50 : 10);
  }
  return true;
}

// The row of the screen that holds `text`, 0 when none does.
int RowOf(const TestTerminal& terminal, std::string_view text) {
  for (int row = 1; row <= TestTerminal::kRows; ++row) {
    if (terminal.RowText(row).find(text) != std::string::npos) return row;
  }
  return 0;
}
bool ScreenHolds(const TestTerminal& terminal, std::string_view text) {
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

TEST_F(TalvernCallTest, AnsiCallerSignsUpViewsTheListAndQuits) {
  StartDoor();
  ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  {
    // The banner as it stood before it was cleared: centred, bright white on blue, blinking.
    const std::string& received = caller_.Received();
    ScreenAt banner(received, received.find("\x1b[2J", received.find("LOADING TALVERN")));
    EXPECT_EQ(banner.Row(2), CentredRow("  RIP NOT DETECTED.."));
    EXPECT_EQ(banner.Row(5), CentredRow("  LOADING TALVERN..."));
    EXPECT_EQ(banner.Attribute(2, 33), 0x9F);
    EXPECT_EQ(banner.Attribute(5, 33), 0x9F);
    EXPECT_NE(received.find("Checking for rip script."), std::string::npos);
    EXPECT_LT(received.find("\x1b[6n"), received.find("Checking for rip script."));
  }
  // The credit and name lines, waiting for Enter.
  const std::string credit = "Event sign-up door for your BBS";
  EXPECT_EQ(caller_.RowText(8).find(credit), CentredAt(credit)) << caller_.RowText(8);
  EXPECT_EQ(caller_.CellColours(8, 30), (testsupport::Colours{.fg = 10, .bold = true}));
  EXPECT_TRUE(caller_.RowText(9).find("Talvern Door Version 1.1 ") != std::string::npos)
      << caller_.RowText(9);
  EXPECT_EQ(caller_.CellColours(9, 30).fg, 9);
  EXPECT_FALSE(CallerSince().find(kAnsiMenuText) != std::string::npos) << "menu before Enter";

  Type(Keys::kEnter);
  ExpectAnsiMenu();
  EXPECT_EQ(caller_.CellColours(21, 4).fg, 11);
  EXPECT_NE(caller_.RowText(6).find("Version 1.1"), std::string::npos);

  Answer("A");
  ASSERT_TRUE(CallerGets(kAdded));
  EXPECT_EQ(caller_.RowText(12), CentredRow(kAdded));
  EXPECT_EQ(caller_.CellColours(12, 23).fg, 10);
  ExpectAnsiMenu();
  ExpectEventList({kJohnDoeLine});

  ViewTheListWithTwoPrompts(kJohnDoeLine);
  ExpectAnsiMenu();

  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  // Centred by the writer for a caller whose terminal does ANSI.
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kThanks)).find(kThanks),
            CentredAt("Thank you for using TALVERN "))
      << caller_.ScreenText();
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kReload)).find(kReload), CentredAt(kReload));

  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

TEST_F(TalvernCallTest, PlainCallerGetsTextWithoutAnyEscapeSequence) {
  caller_.SetAnswersCursorQuery(false);
  SetDoorSysLine(20, "NG");
  StartDoor();
  ASSERT_TRUE(CallerGets("LOADING TALVERN...."));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  {
    const std::string& received = caller_.Received();
    size_t rip = received.find("RIP NOT DETECTED...\x07\r\n");
    ASSERT_NE(rip, std::string::npos) << Visible(received);
    EXPECT_EQ(received.find("  RIP NOT DETECTED"), std::string::npos) << "the ANSI banner";
    EXPECT_LT(received.find("Checking for rip script."), rip);
    EXPECT_LT(rip, received.find("LOADING TALVERN....\x07\r\n"));
    EXPECT_NE(received.find("Talvern Door Version 1.1 "), std::string::npos);
  }
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("a");
  ASSERT_TRUE(CallerGets(kAdded));
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));
  ExpectEventList({kJohnDoeLine});

  ViewTheListWithTwoPrompts(kJohnDoeLine);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  // P redraws the plain menu.
  Answer("p");
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("Q");
  ASSERT_TRUE(CallerGetsFile("NOTIFYA.DAT"));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("GDBYEA.DAT"))));
  // Centred by leading blanks: (80 - 28) / 2 and (80 - 45) / 2, the half to the even side.
  ASSERT_TRUE(CallerGets("\r\n" + Blanks(26) + "Thank you for using TALVERN \r\n"));
  ASSERT_TRUE(CallerGets("\r\n" + Blanks(18) + std::string(kReload)));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  // The two queries of the probe are the only escape sequences the caller ever got.
  std::string heard = caller_.Received();
  for (std::string_view query : {"\x1b[!", "\x1b[6n", "\x1b[6n"}) {
    size_t at = heard.find(query);
    ASSERT_NE(at, std::string::npos) << Visible(query);
    heard.erase(at, query.size());
  }
  EXPECT_EQ(heard.find('\x1b'), std::string::npos) << Visible(heard);

  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
}

// A terminal that answers the RIP query gets the RIP screens, although the drop file says
// plain text; the sysop sees the text menu meanwhile.
TEST_F(TalvernCallTest, RipCallerGetsTheRipScreensAndEndsWithC) {
  TestTerminal sysop(Encoding::Utf8);
  caller_.SetRipReply("RIPSCRIP015400");
  SetDoorSysLine(20, "NG");
  StartDoor(&sysop);
  const std::string clearIt = SentLineByLine(ReadSample("CLEARIT.RIP"));
  const std::string ripMenu = SentLineByLine(ReadSample("TALVERN.RIP"));
  auto promptWaits = [&] {
    return PumpUntil(Terminals(),
                     [&] { return caller_.CursorRow() == 21 && caller_.CursorColumn() == 4; });
  };

  ASSERT_TRUE(CallerGets(" LOADING TALVERN.."));
  {
    const std::string& received = caller_.Received();
    size_t loading = received.find(" LOADING TALVERN..");
    EXPECT_LT(received.find(clearIt), received.find("  RIP DETECTED...."));
    ScreenAt banner(received, received.find("\x1b[2J", loading));
    EXPECT_EQ(banner.Row(11), CentredRow("  RIP DETECTED...."));
    EXPECT_EQ(banner.Row(13), CentredRow(" LOADING TALVERN.."));
  }
  // No Enter: the menu follows the banner by itself.
  ASSERT_TRUE(CallerGets(ripMenu));
  EXPECT_LT(CallerSince().find(clearIt), CallerSince().find(ripMenu));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);
  ASSERT_TRUE(SysopSees("Press the key of your choice, then Enter."));
  ASSERT_TRUE(promptWaits());

  Answer("A");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("added.dat"))));
  ASSERT_TRUE(CallerGets(ripMenu));
  ASSERT_TRUE(promptWaits());
  EXPECT_EQ(CallerSince().find(kAdded), std::string::npos);
  ExpectEventList({kJohnDoeLine});

  Answer("v");
  ASSERT_TRUE(CallerGets(kJohnDoeLine + std::string("\0\r\n", 3)));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(ripMenu));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos) << "one Enter prompt only";
  ASSERT_TRUE(promptWaits());

  Answer("H");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("HELPR.DAT"))));
  ASSERT_TRUE(CallerGets(kPrompt));
  Answer("c");
  ASSERT_TRUE(CallerGets(ripMenu));
  ASSERT_TRUE(promptWaits());

  Answer("Q");
  ASSERT_TRUE(CallerGets(SentLineByLine(ReadSample("NOTIFYR.DAT"))));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(caller_.RowText(21).substr(3, kPrompt.size()), kPrompt);
  // Nothing but C ends the wait, and nothing is redrawn meanwhile.
  Answer("Q");
  ASSERT_TRUE(CallerGets(kPrompt));
  Answer("");
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find("\x1b[2J"), std::string::npos);
  Answer("c");
  ASSERT_TRUE(CallerShows(kReload));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.RowText(RowOf(caller_, kThanks)).find(kThanks),
            CentredAt("Thank you for using TALVERN "));

  // The text menu went to the sysop's screen only.
  EXPECT_EQ(caller_.Received().find("Press the key of your choice"), std::string::npos);
  ExpectOneLogHeader("John Doe", 14);
  ExpectEventList({kJohnDoeLine});
  ExpectDoorSysWrittenBack("JOHN DOE");
  EXPECT_EQ(DoorSysLines()[19], "NG");
}

// "talvern LOCAL": the sysop is the caller, at the console; nothing goes to the line and no
// drop file is read or written.
TEST_F(TalvernCallTest, LocalSessionIsRunFromTheSysopsKeyboard) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, {"LOCAL"});
  auto menuShown = [&] {
    return PumpUntil(Terminals(), [&] {
      return sysop.RowText(21).substr(3, kPrompt.size()) == kPrompt &&
             ScreenHolds(sysop, "Add me to tonight's event") && !ScreenHolds(sysop, kAdded) &&
             !ScreenHolds(sysop, kEnterPrompt);
    });
  };
  ASSERT_TRUE(SysopSees("Talvern Door Version 1.1 "));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();
  EXPECT_NE(sysop.RowText(24).find("SysOp"), std::string::npos) << sysop.RowText(24);

  SysopTypes("A\r");
  ASSERT_TRUE(SysopSees(kAdded));
  // The status line carries the name as A left it.
  EXPECT_NE(sysop.RowText(24).find("SYSOP"), std::string::npos) << sysop.RowText(24);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();

  const std::string listLine = "VORDIX SYSOP" + Blanks(2) + "/TALVERN";
  SysopTypes("V\r");
  ASSERT_TRUE(SysopSees(listLine));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  // The second prompt looks like the first; the menu must not come yet.
  EXPECT_FALSE(PumpUntil(
      Terminals(), [&] { return ScreenHolds(sysop, "Add me to tonight"); }, 1000))
      << sysop.ScreenText();
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(menuShown()) << sysop.ScreenText();

  SysopTypes("q\r");
  ASSERT_TRUE(SysopSees("See you tonight!"));
  ASSERT_TRUE(SysopSees(kEnterPrompt));
  SysopTypes(Keys::kEnter);
  ASSERT_TRUE(SysopSees("Thanks for calling"));
  ASSERT_TRUE(SysopSees("Returning you to DOS"));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using"));

  ExpectOneLogHeader("SysOp", 3);
  ExpectEventList({listLine});
  ExpectDoorSysUntouched();
  EXPECT_EQ(caller_.Received(), "");
}

// The names of the event list as whole calls: long ones, ones with the characters a batch
// line forbids, and a caller who signs up twice.
struct NameCase {
  const char* name;
  std::string doorSysName;
  int signUps;
  std::string listLine;
  std::string writtenBack;
  size_t logBlanks;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernNameTest : public TalvernCallTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TalvernNameTest, ListsTheCallerAndWritesTheNameBack) {
  const NameCase& c = GetParam();
  SetDoorSysLine(10, c.doorSysName);
  StartDoor();
  AnsiBannerAndMenu();
  for (int n = 0; n < c.signUps; ++n) {
    Answer("A");
    ASSERT_TRUE(CallerGets(kAdded));
    ExpectAnsiMenu();
  }
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectEventList(std::vector<std::string>(c.signUps, c.listLine));
  ExpectDoorSysWrittenBack(c.writtenBack);
  ExpectOneLogHeader(c.doorSysName, c.logBlanks);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TalvernNameTest,
    ::testing::Values(NameCase{"TwentyOneCharacters", "Bartholomew Q Smithee", 1,
                               "VORDIX BARTHOLOMEW Q SMITHEE" + Blanks(14) + "/TALVERN",
                               "BARTHOLOMEW Q SMITHEE", 1},
                      NameCase{"BatchCharacters", "J|o<h>n% Doe", 1, kJohnDoeLine, "J|O<H>N% DOE",
                               10},
                      NameCase{"SignedUpTwice", "John Doe", 2, kJohnDoeLine, "JOHN DOE", 14}),
    [](const auto& info) { return std::string(info.param.name); });

// A PCBoard caller's name is a binary field: CR, LF, Ctrl-Z and NUL in it reach neither the
// event list nor the log, so the maintenance run starts the list's program once per caller
// and nothing else (a line of its own would have run "TOUCH PWNED9"; a Ctrl-Z would have
// ended the list before the next caller).
TEST_F(TalvernCallTest, ControlBytesInAPcboardNameNeverBecomeCommands) {
  ASSERT_TRUE(fs::exists(kKestridePath)) << kKestridePath << " is not built";
  const std::string name("JOHN\rTOUCH PWNED9\r\n\x1a\0X", 22);
  testsupport::RecordBytes pcboardSys = testsupport::TypicalPcboardSys();
  pcboardSys.Text(84, 25, name).Text(125, 1, "1");
  directory_.WriteFile("PCB/PCBOARD.SYS", pcboardSys.bytes());
  directory_.WriteFile("PCB/PCBOARD.DAT", testsupport::CrLfLines(testsupport::PcboardDatLines()));
  directory_.WriteFile("PCB/MAIN/USERS", testsupport::TypicalUserFile());
  directory_.WriteFile("PCB.CFG", "C:\\PCB\\PCBOARD.SYS\r\nHarbour Lights BBS\r\nJane\r\nDoe\r\n");
  StartDoor(nullptr, {"PCB.CFG", "/FD"});
  AnsiBannerAndMenu();
  SignUp();
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  const std::string listLine = "VORDIX JOHNTOUCH PWNED9X" + Blanks(4) + "/TALVERN";
  ExpectEventList({listLine});
  const std::string log = directory_.ReadFile("TALVERN.LOG").value_or("");
  EXPECT_NE(log.find("User: JOHNTOUCH PWNED9X "), std::string::npos) << Visible(log);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 32; }),
            6)
      << "only the three line ends: " << Visible(log);

  // The maintenance run of that list and a later caller's line, with programs on PATH that
  // record each start.
  TempDirectory run("kestride-run");
  run.MakeDirectory("c/wc30");
  run.WriteFile("c/tlvrn/TALVERN.BAT", *directory_.ReadFile("TALVERN.BAT") + "VORDIX JANE ROE" +
                                           Blanks(13) + "/TALVERN\r\n");
  const std::string calls = run.PathOf("calls").string();
  for (const char* program : {"vordix", "touch"}) {
    run.WriteFile(std::string("bin/") + program,
                  std::string("#!/bin/sh\necho \"") + program + " $*\" >> '" + calls + "'\n");
    fs::permissions(run.PathOf(std::string("bin/") + program), fs::perms::owner_all);
  }
  DoorProcess kestride({kKestridePath},
                       {{"LINTEL_DRIVE_C", run.PathOf("c").string()},
                        {"PATH", run.PathOf("bin").string() + ":/usr/bin:/bin"},
                        {"TERM", "dumb"}},
                       run.PathOf("c/tlvrn"));
  kestride.UseFaketime("+0 x50");
  ASSERT_TRUE(kestride.Start()) << kestride.StartError();
  EXPECT_EQ(kestride.WaitForExit(kWaitMs), 0) << kestride.Output();
  EXPECT_EQ(run.ReadFile("calls").value_or(""),
            "vordix JOHNTOUCH PWNED9X /TALVERN\nvordix JANE ROE /TALVERN\n");
}

// Key 1 runs the sysop's batch file for the sysop's eyes only, then the call goes on in the
// ANSI menu whatever menu it came from: its screen, its answers, its closing screens.
TEST_F(TalvernCallTest, OneFromThePlainMenuGoesOnInTheAnsiMenu) {
  TestTerminal sysop(Encoding::Utf8);
  caller_.SetAnswersCursorQuery(false);
  SetDoorSysLine(20, "NG");
  // A bulletin that stays up a while, as the sysop's programs do.
  directory_.WriteFile("TAL001.BAT",
                       "@ECHO OFF\r\nECHO " + std::string(kBulletinText) + "\r\nsleep 20\r\n");
  StartDoor(&sysop);
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("TALVERN.ASC"));
  ASSERT_TRUE(CallerGets(kPrompt));

  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns(kBulletinText));
  ASSERT_TRUE(CallerGetsFile("talvern.bbs"));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kBulletinText), std::string::npos);
  EXPECT_EQ(CallerSince().find(kPlainMenuText), std::string::npos);

  // P is no answer in the ANSI menu.
  Answer("P");
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kPlainMenuText), std::string::npos);
  EXPECT_EQ(CallerSince().find(kAnsiMenuText), std::string::npos);

  Answer("Q");
  ASSERT_TRUE(CallerGetsFile("NOTIFY.DAT"));
  ASSERT_TRUE(CallerGets(kPlainEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("GDBYE.DAT"));
  ASSERT_TRUE(CallerGets(Blanks(18) + std::string(kReload)));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.Received().find("See you tonight!\r\n"), std::string::npos)
      << "the plain closing screen";
  ExpectOneLogHeader("John Doe", 14);
  ExpectDoorSysWrittenBack("John Doe");
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT"));
}

// The sample bulletin of key 1 stays on the sysop's screen until the sysop presses a key;
// the caller waits at the menu meanwhile. The goodbye screen then covers the notice whole.
TEST_F(TalvernCallTest, TheSampleBulletinWaitsForTheSysopAndTheClosingScreensFit) {
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  SignUp();
  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns("Press any key to continue"));
  EXPECT_TRUE(ScreenHolds(sysop, kBulletinText));
  EXPECT_TRUE(ScreenHolds(sysop, "VORDIX JOHN DOE"));
  SysopTypes("x");
  ExpectAnsiMenu();

  Answer("Q");
  ASSERT_TRUE(CallerGets(kNotifyText));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGetsFile("GDBYE.DAT"));
  const std::string& received = caller_.Received();
  ScreenAt goodbye(received,
                   received.rfind(ReadSample("GDBYE.DAT")) + ReadSample("GDBYE.DAT").size());
  int bottomBorders = 0;
  for (int row = 1; row <= 25; ++row) {
    if (goodbye.Row(row).find('\xc8') != std::string::npos) ++bottomBorders;
    EXPECT_EQ(goodbye.Row(row).find("See you tonight!"), std::string::npos) << row;
    EXPECT_EQ(goodbye.Row(row).find("Continue"), std::string::npos) << row;
  }
  EXPECT_EQ(bottomBorders, 1);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
}

// The caller drops the line while the door is busy without waiting for an answer: the call
// ends quietly through the carrier-loss path, and the drop file is written once.
enum class HangUpMoment { Banner, FirstClosingScreen, ClosingWait };

struct HangUpCase {
  const char* name;
  HangUpMoment moment;
  const char* clock;
};

void PrintTo(const HangUpCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernHangUpTest : public TalvernCallTest,
                          public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(TalvernHangUpTest, WritesTheDropFileOnceAndEndsWithZero) {
  const HangUpCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  StartDoor(&sysop, {"TALVERN.CFG", "/FD"}, c.clock);
  if (c.moment == HangUpMoment::Banner) {
    ASSERT_TRUE(CallerGets("  LOADING TALVERN..."));
  } else {
    AnsiBannerAndMenu();
    Answer("Q");
    ASSERT_TRUE(CallerGets(kNotifyText));
    ASSERT_TRUE(CallerGets(kEnterPrompt));
    if (c.moment == HangUpMoment::ClosingWait) {
      Type(Keys::kEnter);
      ASSERT_TRUE(CallerGets(kGoodbyeText));
    }
  }
  caller_.HangUp();
  ASSERT_TRUE(SysopSees("Carrier lost ..."));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_FALSE(ScreenHolds(sysop, "Thank you for using")) << sysop.ScreenText();

  ExpectDoorSysWrittenBack("John Doe");
  if (c.moment == HangUpMoment::Banner) {
    EXPECT_FALSE(directory_.Exists("TALVERN.LOG"));
  } else {
    ExpectOneLogHeader("John Doe", 14);
  }
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, TalvernHangUpTest,
    ::testing::Values(HangUpCase{"DuringTheBanner", HangUpMoment::Banner, kFastClock},
                      HangUpCase{"AtTheFirstClosingScreen", HangUpMoment::FirstClosingScreen,
                                 kFastClock},
                      // Slower, so the hang-up surely falls into the 10-second wait.
                      HangUpCase{"DuringTheClosingWait", HangUpMoment::ClosingWait, "+0 x2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sysop's screen files may be missing: each one shows "File not found!" and the call
// goes on without the Enter prompt that would have followed it.
TEST_F(TalvernCallTest, MissingScreenFilesAreReportedAndTheCallGoesOn) {
  for (const char* name : {"talvern.bbs", "HELP.DAT", "NOTIFY.DAT", "GDBYE.DAT"}) {
    fs::remove(directory_.PathOf(name));
  }
  StartDoor();
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_NE(CallerSince().find("Version 1.1"), std::string::npos);

  // No list yet: only V's own Enter prompt, then the menu.
  Answer("V");
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  ASSERT_TRUE(CallerGets(kNotFound));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);

  // Help without its file comes straight back to the menu.
  Answer("H");
  ASSERT_TRUE(CallerGets(kNotFound, 2));
  ASSERT_TRUE(CallerGets(kPrompt));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);

  Answer("Q");
  ASSERT_TRUE(CallerGets(kNotFound, 2));
  ASSERT_TRUE(CallerShows(kReload));
  EXPECT_EQ(CallerSince().find(kEnterPrompt), std::string::npos);
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectDoorSysWrittenBack("John Doe");
  EXPECT_FALSE(directory_.Exists("LINTEL.ERR"));
}

TEST_F(TalvernCallTest, MissingSysopBatchFileIsReportedOnTheSysopsScreenOnly) {
  TestTerminal sysop(Encoding::Utf8);
  fs::remove(directory_.PathOf("TAL001.BAT"));
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  Answer("1");
  EXPECT_TRUE(SysopSees("Bad command or file name"));
  ExpectAnsiMenu();
  EXPECT_EQ(CallerSince().find("Bad command"), std::string::npos);
  EXPECT_EQ(CallerSince().find("not found"), std::string::npos);
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  EXPECT_EQ(caller_.Received().find("Bad command"), std::string::npos);
  ExpectDoorSysWrittenBack("John Doe");
}

// The call log or the event list cannot be written: the error reporter logs it in LINTEL.ERR
// and ends the program, without a word to the caller and without writing the drop file.
struct UnwritableCase {
  const char* name;
  const char* file;
  int location;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) {
  *out << c.name;
}

class TalvernUnwritableTest : public TalvernCallTest,
                              public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(TalvernUnwritableTest, ReportsTheErrorAndEnds) {
  const UnwritableCase& c = GetParam();
  TestTerminal sysop(Encoding::Utf8);
  directory_.MakeDirectory(c.file);
  StartDoor(&sysop);
  ASSERT_TRUE(CallerGets(kEnterPrompt));
  Type(Keys::kEnter);
  if (std::string_view(c.file) == "TALVERN.BAT") {
    ExpectAnsiMenu();
    Answer("A");
  }
  ASSERT_TRUE(SysopSees("Aborting"));
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  auto errors = directory_.ReadFile("LINTEL.ERR");
  ASSERT_TRUE(errors.has_value());
  const std::regex line("Lintel: ERROR # [ -][0-9]+  in Line " + std::to_string(c.location) +
                        "  ON [0-9]{2}-[0-9]{2}-[0-9]{4} AT [0-9]{2}:[0-9]{2}:[0-9]{2} FILE " +
                        directory_.Path() + "/" + c.file + "\r\n");
  EXPECT_TRUE(std::regex_match(*errors, line)) << Visible(*errors);
  EXPECT_EQ(CallerSince().find("Aborting"), std::string::npos);
  EXPECT_EQ(CallerSince().find(kAdded), std::string::npos);
  EXPECT_EQ(CallerSince().find(kPrompt), std::string::npos);
  ExpectDoorSysUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Files, TalvernUnwritableTest,
    ::testing::Values(UnwritableCase{"CallLog", "TALVERN.LOG", platform::location::kCallLog},
                      UnwritableCase{"EventList", "TALVERN.BAT", platform::location::kEventList}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers no menu takes: the prompt comes again where it was, the menu is not redrawn.
TEST_F(TalvernCallTest, RefusedAnswersOnlyRepeatThePrompt) {
  StartDoor();
  AnsiBannerAndMenu();
  for (const char* answer : {"AV", "A ", " q", "aa", "P", "x", "-1"}) {
    Answer(answer);
    ASSERT_TRUE(CallerGets(kPrompt)) << '"' << answer << '"';
    EXPECT_EQ(CallerSince().find("\x1b[2J"), std::string::npos) << '"' << answer << '"';
    EXPECT_EQ(CallerSince().find(kAnsiMenuText), std::string::npos) << '"' << answer << '"';
  }
  EXPECT_FALSE(directory_.Exists("TALVERN.BAT"));
  // Enter alone redraws; a lower-case answer is taken.
  Answer("");
  ExpectAnsiMenu();
  Answer("a");
  ASSERT_TRUE(CallerGets(kAdded));
  ExpectAnsiMenu();
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();
  ExpectEventList({kJohnDoeLine});
}

// A caller's name is text wherever it goes: into the log, the event list and the drop file,
// and as words of the list's line when the sysop's batch file runs that list.
TEST_F(TalvernCallTest, ShellCharactersInTheNameStayText) {
  TestTerminal sysop(Encoding::Utf8);
  const std::string name = "$(touch PWNED)`id`; rm -rf x && echo";
  SetDoorSysLine(10, name);
  directory_.WriteFile("x/keep", "kept\r\n");
  // The list's program is one that shows its arguments; the sysop's batch file runs the list.
  fs::create_symlink("/bin/echo", directory_.PathOf("vordix"));
  directory_.WriteFile("TAL001.BAT", "@ECHO OFF\r\nCALL TALVERN.BAT\r\nsleep 20\r\n");
  StartDoor(&sysop);
  AnsiBannerAndMenu();
  SignUp();
  Answer("1");
  EXPECT_TRUE(SysopSeesWhileTheBatchRuns("$(TOUCH PWNED)`ID`; RM -RF X && ECHO /TALVERN"));
  ExpectAnsiMenu();
  EXPECT_EQ(CallerSince().find("ECHO /TALVERN"), std::string::npos);
  AnsiQuit();
  EXPECT_EQ(WaitForExit(), 0) << door_->Output();

  ExpectEventList({"VORDIX $(TOUCH PWNED)`ID`; RM -RF X && ECHO" + Blanks(13) + "/TALVERN"});
  ExpectOneLogHeader(name, 14);
  ExpectDoorSysWrittenBack("$(TOUCH PWNED)`ID`; RM -RF X && ECHO");
  EXPECT_TRUE(directory_.Exists("x/keep"));
  for (const auto& entry : fs::recursive_directory_iterator(directory_.Path())) {
    std::string file = entry.path().filename().string();
    std::transform(file.begin(), file.end(), file.begin(), ::toupper);
    EXPECT_EQ(file.find("PWNED"), std::string::npos) << entry.path();
  }
}

}  // namespace
