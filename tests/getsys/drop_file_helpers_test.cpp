/*
 * Checks the small conversions that drop file readers share: blank trimming, leading numbers, port
 * names, logon times, dates, and the splitting of a text file into lines. The pure conversions get
 * literal text, while the clock and file tests run on the DropFileTest session, whose drive C: is
 * a temporary directory. Conversions that take a location are given kAt, and ErrorOf turns a
 * thrown error into a comparable code after checking that this location came back. The file tests
 * go through Read, which writes DOOR.SYS, reads it whole within a byte bound and then splits the
 * bytes.
 */
#include "getsys/drop_file_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_time_error.h"
#include "tests/getsys/drop_file_test_fixture.h"

namespace getsys {
namespace {

using testsupport::DropFileTest;

// An arbitrary location; a helper that threw with a location of its own would fail the check in
// ErrorOf.
constexpr int16_t kAt = 777;

// The error code a conversion throws, or 0 when it returns.
template <typename Body>
int16_t ErrorOf(Body body) {
  try {
    body();
  } catch (const platform::RunTimeError& error) {
    // A wrong location is recorded as a failure but does not stop the test, so the code is still
    // returned and compared.
    EXPECT_EQ(error.location, kAt);
    return error.code;
  }
  return 0;
}

TEST(TrimBlanksTest, TrimsBlanksOnlyNotTabs) {
  EXPECT_EQ(TrimBlanks("  JOHN DOE  "), "JOHN DOE");
  EXPECT_EQ(TrimBlanks("\tJOHN\t"), "\tJOHN\t");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

struct NumberCase {
  const char* text;
  double leading;
  int32_t rounded;
};

TEST(LeadingNumberTest, TakesTheNumberAtTheStartAndRoundsHalvesToEven) {
  const NumberCase cases[] = {
      {"60", 60, 60},    {"  42", 42, 42},   {"-7", -7, -7},
      {"+3", 3, 3},      {"2.5", 2.5, 2},  // half to the even neighbour
      {"3.5", 3.5, 4},   {"-2.5", -2.5, -2}, {"0.5", 0.5, 0},
      {"1.5", 1.5, 2},   {"2.51", 2.51, 3},  {"2400 BAUD", 2400, 2400},
      {"12:30", 12, 12},  // reading stops at the first other character
      {"1.2.3", 1.2, 1}, {"COM1", 0, 0},     {"", 0, 0},
      {"abc", 0, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.leading);
    // The same leading number is then rounded: "2.51" lies above the half and gives 3, and "1.2.3"
    // stops at the second point, so 1.2 gives 1.
    EXPECT_EQ(NumberToInt32(c.text, kAt), c.rounded);
  }
}

// The range is checked after rounding. "32767.5" goes to the even neighbour 32768, which no longer
// fits, while "32767.4" rounds down to 32767 and passes.
TEST(LeadingNumberTest, ValuesOutsideTheFieldAreOverflow) {
  EXPECT_EQ(ErrorOf([] { NumberToInt32("99999999999", kAt); }), platform::kOverflow);
  EXPECT_EQ(ErrorOf([] { NumberToInt16("99999999999", kAt); }), platform::kOverflow);
  EXPECT_EQ(ErrorOf([] { NumberToInt16("40000", kAt); }), platform::kOverflow);
  EXPECT_EQ(ErrorOf([] { NumberToInt16("32767.5", kAt); }), platform::kOverflow);
  EXPECT_EQ(ErrorOf([] { NumberToInt16("-32769", kAt); }), platform::kOverflow);
  EXPECT_EQ(ErrorOf([] { NumberToInt32("2147483648", kAt); }), platform::kOverflow);
  EXPECT_EQ(NumberToInt16("32767", kAt), 32767);
  EXPECT_EQ(NumberToInt16("-32768.5", kAt), -32768);  // rounds to the even -32768
  EXPECT_EQ(NumberToInt16("32767.4", kAt), 32767);
  EXPECT_EQ(NumberToInt32("-2147483648", kAt), INT32_MIN);
  EXPECT_EQ(NumberToInt32("2147483647", kAt), INT32_MAX);
}

struct PortCase {
  const char* text;
  int16_t port;
  bool local;
};

TEST(ApplyPortTextTest, PortsOutsideOneToFifteenMakeTheSessionLocal) {
  const PortCase cases[] = {
      {"COM1", 1, false}, {"COM2:", 2, false}, {"COM15:", 15, false},
      {"COM0:", 0, true}, {"COM0", 0, true},   {"COM16", 0, true},
      {"COM", 0, true},   {"", 0, true},       {"COM-1", 0, true},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.text);
    SessionRecord r;
    // Presetting a speed shows both outcomes: a valid port leaves "14400" alone, and a local
    // session overwrites it with "LOCAL".
    r.connectSpeed = "14400";
    EXPECT_EQ(ApplyPortText(r, c.text, kAt), c.local);
    EXPECT_EQ(r.commPort, c.port);
    EXPECT_EQ(r.localMode, c.local ? 1 : 0);
    EXPECT_EQ(r.connectSpeed, c.local ? "LOCAL" : "14400");
  }
  SessionRecord r;
  // 99999 does not fit the 16-bit port and throws, whereas 16 fits, lies outside 1 to 15 and only
  // makes the session local.
  EXPECT_EQ(ErrorOf([&] { ApplyPortText(r, "COM99999", kAt); }), platform::kOverflow);
}

TEST(LogonMinuteTest, HoursTimesSixtyPlusMinutes) {
  // 9 * 60 + 5 = 545.
  EXPECT_EQ(LogonMinuteOf("09:05", kAt), 545);
  EXPECT_EQ(LogonMinuteOf("00:00", kAt), 0);
  EXPECT_EQ(LogonMinuteOf("23:59", kAt), 1439);
  // Empty text is not an error; it gives the same 0 as midnight.
  EXPECT_EQ(LogonMinuteOf("", kAt), 0);
}

// A four-digit year is cut to its last two digits, single-digit months and days are not
// zero-padded, and an empty date leaves just the two separators.
TEST(LastCallDateTest, EachFormatsDateBecomesMonthDayYear) {
  EXPECT_EQ(DateFromSlashed("12/24/93"), "12-24-93");
  EXPECT_EQ(DateFromSlashed(""), "--");
  EXPECT_EQ(DateFromSlashed("12/24/1993"), "12-24-93");
  EXPECT_EQ(DateFromCallinfo("12/24/93"), "12-24-93");
  EXPECT_EQ(DateFromCallinfo("12/24/93 10:00"), "12-24-93");
  EXPECT_EQ(DateFromCallinfo("1/2/93"), "1-2-93");
  EXPECT_EQ(DateFromYymmdd("950317"), "03-17-95");
  EXPECT_EQ(DateFromYymmdd(""), "--");
}

class ClockHelpersTest : public DropFileTest {};

TEST_F(ClockHelpersTest, LogonTimeAndTodayComeFromTheClock) {
  // The 59 seconds are dropped, not rounded up, so the time stays 09:05.
  t_.io.clock.SetWallTime({1995, 3, 17, 9, 5, 59});
  LogonTimeFromClock(session(), kAt);
  EXPECT_EQ(record().logonTimeText, "09:05");
  EXPECT_EQ(record().logonMinute, 545);
  EXPECT_EQ(TodayAsShortDate(session()), "03-17-95");
}

// A text drop file's lines as its parse takes them: read whole, then split.
class ReadDropFileLinesTest : public DropFileTest {
 protected:
  // A second call in the same test overwrites DOOR.SYS and passes the same record's dropFileText
  // to the split.
  DropFileLines Read(std::string_view bytes, int maxLines) {
    PutDropFile("DOOR.SYS", bytes);
    const DropFileBytes read = ReadSessionDropFile(session(), MostBytesOf(maxLines), kAt);
    return SplitDropFileLines(read.bytes, read.file, maxLines, kAt, record().dropFileText);
  }
};

TEST_F(ReadDropFileLinesTest, LinesAreTrimmedAndMissingLinesAreEmpty) {
  DropFileLines lines = Read("  COM1:  \r\n\r\n\tTAB\t \r\nlast\r\n", 52);
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines.Line(1), "COM1:");
  EXPECT_EQ(lines.Line(2), "");
  EXPECT_EQ(lines.Line(3), "\tTAB\t");
  EXPECT_EQ(lines.Line(4), "last");
  EXPECT_EQ(lines.Line(5), "");
  EXPECT_EQ(lines.Line(52), "");
  // A line the file does not have reads as empty text, and empty text converts to 0 instead of
  // throwing.
  EXPECT_EQ(lines.Int16(40, kAt), 0);
}

TEST_F(ReadDropFileLinesTest, CtrlZEndsTheFile) {
  DropFileLines lines = Read("one\r\ntwo\x1Ajunk\r\nmore\r\n", 52);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Line(2), "two");
  EXPECT_EQ(lines.Line(3), "");
  // A mark at the very start of a line adds no line, whereas "two" before the mark above still
  // counts as one.
  EXPECT_EQ(Read("one\r\n\x1Atwo\r\n", 52).Count(), 1);
}

TEST_F(ReadDropFileLinesTest, ReadsNoMoreThanTheFormatsLines) {
  DropFileLines lines = Read("1\r\n2\r\n3\r\n", 2);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Line(3), "");
}

TEST_F(ReadDropFileLinesTest, NoLineEndsGiveOneLineAndNulBytesStay) {
  EXPECT_EQ(Read("no line end at all", 52).Line(1), "no line end at all");
  // The explicit length keeps the NUL; built from the literal alone, the string would end after
  // "A".
  DropFileLines lines = Read(std::string("A\0B\r\n", 5), 52);
  EXPECT_EQ(lines.Line(1), std::string("A\0B", 3));
}

TEST_F(ReadDropFileLinesTest, ALineLongerThanTheLongestTextIsOutOfStringSpace) {
  EXPECT_EQ(ErrorOf([&] { Read(std::string(40000, 'x') + "\r\n", 52); }),
            platform::kOutOfStringSpace);
  EXPECT_EQ(Read(std::string(32767, 'x'), 52).Line(1).size(), 32767u);
  // The longest line, whole, on each of the lines a format reads.
  std::string longest;
  for (int n = 1; n <= 3; ++n) longest += std::string(32767, 'a' + n) + "\r\n";
  EXPECT_EQ(Read(longest, 3).Line(3), std::string(32767, 'd'));
}

TEST_F(ReadDropFileLinesTest, AMissingFileIsFileNotFound) {
  record().dropFilePath = "C:\\NOWHERE.SYS";
  EXPECT_EQ(ErrorOf([&] { ReadSessionDropFile(session(), MostBytesOf(5), kAt); }),
            platform::kFileNotFound);
}

}  // namespace
}  // namespace getsys
