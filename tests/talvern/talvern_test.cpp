// The door's own rules: print zones of the call log and the event list, the answers each menu
// takes, the choice of presentation, and the menu loop on the test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "getsys/drop_file_helpers.h"
#include "getsys/session_record.h"
#include "platform/clock.h"
#include "platform/run_time_error.h"
#include "talvern/call_log.h"
#include "talvern/door_main.h"
#include "talvern/event_list.h"
#include "talvern/identity.h"
#include "talvern/menus.h"
#include "talvern/print_zones.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_services.h"

namespace {

using talvern::Presentation;

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

// Moving on to the next zone never stays in place: a line that ends exactly on a zone
// boundary gets a whole zone of blanks.
TEST(PrintZonesTest, AddsBlanksUpToTheNextZone) {
  struct Case {
    size_t length;
    size_t blanks;
  };
  for (const Case& c : std::vector<Case>{
           {0, 14}, {1, 13}, {13, 1}, {14, 14}, {15, 13}, {27, 1}, {28, 14}, {43, 13}}) {
    std::string line(c.length, 'x');
    talvern::NextPrintZone(line);
    EXPECT_EQ(line, std::string(c.length, 'x') + Blanks(c.blanks)) << "length " << c.length;
  }
}

// The caller line of TALVERN.LOG: the name as it stands, then date and time, each in its zone.
struct CallerLineCase {
  const char* name;
  std::string userName;
  size_t blanksAfterName;
  size_t dateColumn;  // from 1
  size_t blanksAfterDate;
  size_t timeColumn;
};

void PrintTo(const CallerLineCase& c, std::ostream* out) {
  *out << c.name;
}

class CallerLineTest : public ::testing::TestWithParam<CallerLineCase> {};

TEST_P(CallerLineTest, PutsDateAndTimeIntoTheirZones) {
  const CallerLineCase& c = GetParam();
  const std::string line = talvern::CallerLine(c.userName, "01-03-1994", "10:11:12");
  EXPECT_EQ(line, "User: " + c.userName + Blanks(c.blanksAfterName) + "Date: 01-03-1994" +
                      Blanks(c.blanksAfterDate) + "Time: 10:11:12");
  EXPECT_EQ(line.find("Date: ") + 1, c.dateColumn) << line;
  EXPECT_EQ(line.find("Time: ") + 1, c.timeColumn) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CallerLineTest,
    ::testing::Values(
        // "User: " and the name make 13: one blank.
        CallerLineCase{"Seven", "JANE DO", 1, 15, 12, 43},
        // Exactly 14: a whole zone of blanks, so the date starts at column 29.
        CallerLineCase{"Eight", "John Doe", 14, 29, 12, 57},
        CallerLineCase{"TwentyOne", "Bartholomew Q Smithee", 1, 29, 12, 57},
        // The name is logged unchanged, the characters a batch line forbids included.
        CallerLineCase{"Specials", "J|o<h>n% Doe", 10, 29, 12, 57},
        CallerLineCase{"Empty", "", 8, 15, 12, 43},
        // Eighty characters are the most logged.
        CallerLineCase{"Eighty", std::string(80, 'N'), 12, 99, 12, 127}),
    [](const auto& info) { return std::string(info.param.name); });

// The event-list line: the blanks are counted on the line as written, after the characters
// the command interpreter treats specially are gone.
struct EventListCase {
  const char* name;
  std::string userName;
  std::string expected;
};

void PrintTo(const EventListCase& c, std::ostream* out) {
  *out << c.name;
}

class EventListLineTest : public ::testing::TestWithParam<EventListCase> {};

TEST_P(EventListLineTest, WritesTheNameInItsZone) {
  const EventListCase& c = GetParam();
  EXPECT_EQ(talvern::EventListLine(c.userName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EventListLineTest,
    ::testing::Values(
        EventListCase{"Eight", "JOHN DOE", "VORDIX JOHN DOE" + Blanks(13) + "/TALVERN"},
        // "VORDIX " and seven characters end on the zone boundary: fourteen blanks.
        EventListCase{"Seven", "JANE DO", "VORDIX JANE DO" + Blanks(14) + "/TALVERN"},
        EventListCase{"TwentyOne", "BARTHOLOMEW Q SMITHEE",
                      "VORDIX BARTHOLOMEW Q SMITHEE" + Blanks(14) + "/TALVERN"},
        EventListCase{"Specials", "J|O<H>N% DOE", "VORDIX JOHN DOE" + Blanks(13) + "/TALVERN"},
        // Eight characters as given, seven as written: the zone follows the seven.
        EventListCase{"SpecialMovesTheZone", "JANE DO%",
                      "VORDIX JANE DO" + Blanks(14) + "/TALVERN"},
        EventListCase{"OnlySpecials", "|<>%", "VORDIX " + Blanks(7) + "/TALVERN"},
        EventListCase{"Empty", "", "VORDIX " + Blanks(7) + "/TALVERN"},
        // Shell characters are no concern of a batch line's own rules; they stay text.
        EventListCase{"ShellCharacters", "$(TOUCH PWNED)`ID`; RM -RF X && ECHO",
                      "VORDIX $(TOUCH PWNED)`ID`; RM -RF X && ECHO" + Blanks(13) + "/TALVERN"},
        // Eighty characters of the name are the most listed, counted after the specials.
        EventListCase{"Eighty", std::string(80, 'N') + "%",
                      "VORDIX " + std::string(80, 'N') + Blanks(11) + "/TALVERN"}),
    [](const auto& info) { return std::string(info.param.name); });

// No control byte of a name reaches the event list or the call log, whichever byte it is: a
// CR or LF would start a line of its own there, a Ctrl-Z end the batch file, a NUL cut the
// name short. The blanks are counted on the name as written.
TEST(ListTextTest, EveryControlByteOfANameIsDropped) {
  std::vector<int> controls;
  for (int byte = 0; byte < 32; ++byte) controls.push_back(byte);
  controls.push_back(127);
  for (int byte : controls) {
    const std::string name = "JOHN" + std::string(1, static_cast<char>(byte)) + " DOE";
    EXPECT_EQ(talvern::EventListLine(name), "VORDIX JOHN DOE" + Blanks(13) + "/TALVERN")
        << "byte " << byte;
    EXPECT_EQ(talvern::CallerLine(name, "01-03-1994", "10:11:12"),
              talvern::CallerLine("JOHN DOE", "01-03-1994", "10:11:12"))
        << "byte " << byte;
  }
  // A name of any length: its first 80 characters, so every line stays one the maintenance
  // run can take.
  for (size_t length : {81u, 32760u}) {
    EXPECT_EQ(talvern::EventListLine(std::string(length, 'N')),
              talvern::EventListLine(std::string(80, 'N')))
        << length;
    EXPECT_EQ(talvern::CallerLine(std::string(length, 'N'), "01-03-1994", "10:11:12"),
              talvern::CallerLine(std::string(80, 'N'), "01-03-1994", "10:11:12"))
        << length;
  }
  const std::string injected("JOHN\rTOUCH PWNED9\r\n\x1a\0X", 22);
  EXPECT_EQ(talvern::EventListLine(injected), "VORDIX JOHNTOUCH PWNED9X" + Blanks(4) + "/TALVERN");
  // Bytes of 128 and above are CP437 letters and stay.
  EXPECT_EQ(talvern::EventListLine("J\x8eRG"), "VORDIX J\x8eRG" + Blanks(3) + "/TALVERN");
}

// The answers each menu takes, as the menu compares them: upper-cased, as a whole.
TEST(MenuAcceptsTest, TakesItsAnswersAndNothingElse) {
  struct Case {
    const char* typed;
    bool ansi;
    bool plain;
    bool rip;
  };
  const std::vector<Case> cases = {
      {"A", true, true, true},     {"a", true, true, true},     {"V", true, true, true},
      {"v", true, true, true},     {"H", true, true, true},     {"Q", true, true, true},
      {"q", true, true, true},     {"", true, true, true},      {"1", true, true, true},
      {"P", false, true, true},    {"p", false, true, true},    {"A ", false, false, false},
      {" A", false, false, false}, {"AV", false, false, false}, {"QQ", false, false, false},
      {"-1", false, false, false}, {"C", false, false, false},  {"2", false, false, false},
      {"X", false, false, false},  {" ", false, false, false},
  };
  for (const Case& c : cases) {
    const std::string answer = getsys::UpperCase(c.typed);
    EXPECT_EQ(talvern::MenuAccepts(Presentation::Ansi, answer), c.ansi) << '"' << c.typed << '"';
    EXPECT_EQ(talvern::MenuAccepts(Presentation::Plain, answer), c.plain) << '"' << c.typed << '"';
    EXPECT_EQ(talvern::MenuAccepts(Presentation::Rip, answer), c.rip) << '"' << c.typed << '"';
  }
}

// The presentation rests on the RIP answer and then on the drop file's graphics flag alone,
// never on whether the terminal answered the cursor query.
TEST(ChoosePresentationTest, FollowsTheRipAnswerThenTheGraphicsFlag) {
  struct Case {
    int16_t ripDetected;
    int16_t ansiGraphics;
    int16_t ansiDetected;
    Presentation expected;
  };
  const std::vector<Case> cases = {
      {1, 0, 1, Presentation::Rip},    {1, -1, -1, Presentation::Rip},
      {0, 0, -1, Presentation::Plain}, {0, 0, 1, Presentation::Plain},
      {0, -1, 1, Presentation::Ansi},  {0, -1, -1, Presentation::Ansi},
      {0, 1, 1, Presentation::Ansi},   {2, -1, 1, Presentation::Ansi},
      {-1, 0, 1, Presentation::Plain},
  };
  for (const Case& c : cases) {
    getsys::SessionRecord record;
    record.ripDetected = c.ripDetected;
    record.ansiGraphics = c.ansiGraphics;
    record.ansiDetected = c.ansiDetected;
    EXPECT_EQ(talvern::ChoosePresentation(record), c.expected)
        << "ripDetected " << c.ripDetected << ", ansiGraphics " << c.ansiGraphics
        << ", ansiDetected " << c.ansiDetected;
  }
}

// The menu loop on the test clock, in a copy of the sample screens: a caller who lets the
// prompt time out (120 seconds) gets the prompt again, not the menu.
class MenuLoopTest : public ::testing::TestWithParam<Presentation> {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::filesystem::path(LINTEL_SOURCE_DIR) / "samples", dir_.Path(),
                          std::filesystem::copy_options::recursive);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    auto& r = t_.session.record;
    const int16_t now = platform::MinutesOfDay(t_.io.clock.Now());
    r.userName = "JOHN DOE";
    r.bbsProgramName = "Harbour Lights BBS";
    r.minutesAtStart = 60;
    r.minutesLeft = 60;
    r.logonMinute = now;
    r.doorStartMinute = now;
    r.keyboardTimeoutSeconds = 300;
    r.dropFileKind = getsys::kGtuserBbs;  // nothing to write back
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  testsupport::TempDirectory dir_{"talvern-menu"};
  std::filesystem::path previous_;
  testsupport::TestSession t_;
};

size_t CountOf(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

TEST_P(MenuLoopTest, AnInputTimeOutOnlyRepeatsThePrompt) {
  const Presentation presentation = GetParam();
  const int64_t start = t_.io.clock.MonotonicMs();
  // Nothing for 130 seconds, then Q; then what the closing screens wait for.
  t_.io.line.Arrive("Q\r", start + 130'000);
  t_.io.line.Arrive(presentation == Presentation::Rip ? "C\r" : "\r", start + 200'000);
  EXPECT_THROW(talvern::RunMenus(t_.session, presentation), platform::ProgramExit);

  const std::string& sent = t_.io.line.Sent();
  // Every prompt of the menu is written at row 21, column 4.
  constexpr std::string_view kAtPrompt = "\x1b[21;4f";
  const size_t first = sent.find(kAtPrompt);
  ASSERT_NE(first, std::string::npos);
  const size_t second = sent.find(kAtPrompt, first + 1);
  ASSERT_NE(second, std::string::npos) << "no prompt after the time-out";
  EXPECT_EQ(CountOf(sent.substr(first, second - first), "\x1b[2J"), 0u) << "menu redrawn";
}

INSTANTIATE_TEST_SUITE_P(Presentations, MenuLoopTest,
                         ::testing::Values(Presentation::Ansi, Presentation::Plain,
                                           Presentation::Rip),
                         [](const auto& info) {
                           switch (info.param) {
                             case Presentation::Ansi:
                               return "Ansi";
                             case Presentation::Plain:
                               return "Plain";
                             default:
                               return "Rip";
                           }
                         });

}  // namespace
