/*
 * Feeds DOOR32.SYS files to the drop file reader and checks the session record, the line it names
 * for the serial layer, and the report for a file the door cannot use. Read writes the file and
 * then goes through the format table by path, so the choice of the reader is tested along with its
 * parsing. Failure cases also watch the message shown during the wait and compare the logged code
 * and location. The line setting lives outside the record, so loops clear it before each case.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lintel/drop_file_formats.h"
#include "lintel/read_drop_file.h"
#include "platform/line/serial_line.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"
#include "platform/unique_fd.h"
#include "tests/getsys/drop_file_test_fixture.h"
#include "tests/getsys/field_table.h"
#include "tests/getsys/text_drop_file_fixtures.h"

namespace lintel {
namespace {

using testsupport::DropFileTest;
using testsupport::ExpectFields;
using namespace testsupport::fixtures;
using DropFileLine = platform::SerialLine::DropFileLine;

class Door32SysReaderTest : public DropFileTest {
 protected:
  // Writes the drop file first and then reads it. A test of a missing file calls ReadDoor32 alone
  // and has to set dropFilePath itself.
  void Read(const std::vector<std::string>& lines) {
    PutDropFile("DOOR32.SYS", lines);
    ReadDoor32();
  }
  // As the start-up reads it: through the table, with the kit's check and line set-up.
  void ReadDoor32() { ReadDropFile(session(), *DropFileFormatOfPath("C:\\DOOR32.SYS")); }
  // Empty as long as no drop file has named a line, which is also the result for a local session.
  const std::optional<DropFileLine>& LineNamed() { return t_.io.line.DropFileLineSetting(); }
  // The picture of the reader's wait.
  void WatchTheWait() {
    AtTheWait([this] {
      // The wait can call back more than once; only the first non-empty picture is kept, and the
      // clearing below lets the next case take its own.
      if (messageRow_.empty()) messageRow_ = t_.io.console.RowText(19);
    });
    messageRow_.clear();
  }
  std::string messageRow_;
  // A descriptor number the test program does not have open.
  static std::string ClosedDescriptor() {
    // Opening and closing a pipe yields a number that was valid a moment ago. It stays unused only
    // until something else is opened, because the system hands out the lowest free number, so it
    // should be fetched close to its use.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    return std::to_string(fds[0]);
  }
};

TEST_F(Door32SysReaderTest, IsChosenByItsNameAndFillsTheRecord) {
  // The logon time is taken from the clock, so this must come before the read: 09:05 gives
  // logonMinute 9 x 60 + 5 = 545.
  t_.io.clock.SetTimeOfDay(9, 5, 0);
  Read(Door32Lines());
  ExpectFields(record(),
               {
                   LINTEL_FIELD(dropFileKind, "11"),     LINTEL_FIELD(commPort, "1"),
                   LINTEL_FIELD(commPortText, "COM1:"),  LINTEL_FIELD(connectSpeed, "115200"),
                   LINTEL_FIELD(portSpeed, "115200"),    LINTEL_FIELD(bbsName, "LINTEL BBS 2.1"),
                   LINTEL_FIELD(userRecordNumber, "17"), LINTEL_FIELD(isSysop, "0"),
                   LINTEL_FIELD(userName, "John Doe"),   LINTEL_FIELD(firstName, "John"),
                   LINTEL_FIELD(aliasName, "Johnny"),    LINTEL_FIELD(securityLevel, "110"),
                   LINTEL_FIELD(minutesAtStart, "60"),   LINTEL_FIELD(graphicsText, "1"),
                   LINTEL_FIELD(ansiGraphics, "-1"),     LINTEL_FIELD(nodeNumber, "3"),
                   LINTEL_FIELD(displayOn, "-1"),        LINTEL_FIELD(logonTimeText, "09:05"),
                   LINTEL_FIELD(logonMinute, "545"),     LINTEL_FIELD(timesOn, "1"),
                   LINTEL_FIELD(lastDateOn, "01-01-80"),
               });
  // Descriptor 2 is standard error, which a test process normally has open, so the reader's check
  // for an open handle can pass without a real connection.
  EXPECT_EQ(LineNamed(), (DropFileLine{.descriptor = 2, .telnet = true}));
  EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(Door32SysReaderTest, CommTypeAndEmulationDecideTheLineAndTheGraphics) {
  struct Case {
    const char* commType;
    const char* emulation;
    const char* connectSpeed;
    int16_t commPort;
    DropFileLine line;  // {} when no line is named
    int16_t ansiGraphics;
  };
  // Comm type 0 is a local session with port 0, the speed text LOCAL and no line; 1 names a plain
  // line and 2 a telnet one. Blanks around the number are accepted. Emulations 2, 3 and 4 turn
  // ANSI graphics on, while 0 and 5 leave them off.
  const Case cases[] = {
      {"0", "0", "LOCAL", 0, {}, 0},
      {" 1 ", "2", "115200", 1, DropFileLine{2, false}, -1},
      {"2", "3", "115200", 1, DropFileLine{2, true}, -1},
      {"2", "4", "115200", 1, DropFileLine{2, true}, -1},
      {"2", "5", "115200", 1, DropFileLine{2, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.commType) + " / " + c.emulation);
    // Without this, the line named by one case would still be set when a later case expects none.
    t_.io.line.SetDropFileLine({});
    Read(With(With(Door32Lines(), 1, c.commType), 10, c.emulation));
    EXPECT_EQ(record().connectSpeed, c.connectSpeed);
    EXPECT_EQ(record().commPort, c.commPort);
    EXPECT_EQ(record().ansiGraphics, c.ansiGraphics);
    // A missing setting is compared as a default DropFileLine, which is what {} in the table
    // stands for.
    EXPECT_EQ(LineNamed().value_or(DropFileLine{}), c.line);
  }
}

TEST_F(Door32SysReaderTest, AFileTheDoorCannotRunOnIsShownLoggedAtItsOwnPlaceAndEnds) {
  std::vector<std::string> shortFile = Door32Lines();
  shortFile.resize(9);
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int16_t code;
    // Each kind of damage has its own location, so the log tells a bad comm type, a handle that is
    // no number and a closed handle apart even where the error code is the same.
    int16_t location;
    const char* message;
  };
  // A file the test has open is open, but no line.
  const platform::UniqueFd openFile(
      open(dir_.PathOf("NOTE.TXT").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  // openFile is opened before the table is built and stays open through the loop, so
  // ClosedDescriptor cannot return its number. Its own case shows that being open is not enough: a
  // regular file is refused with the same code and location as a closed handle.
  const std::vector<Case> cases = {
      {"short", shortFile, platform::kInputPastEnd, platform::location::kDoor32ShortFile,
       "has 9 lines"},
      {"comm type 3", With(Door32Lines(), 1, "3"), platform::kIllegalFunctionCall,
       platform::location::kDoor32CommType, "comm type \"3\""},
      {"comm type -1", With(Door32Lines(), 1, "-1"), platform::kIllegalFunctionCall,
       platform::location::kDoor32CommType, "comm type \"-1\""},
      {"comm type word", With(Door32Lines(), 1, "telnet"), platform::kIllegalFunctionCall,
       platform::location::kDoor32CommType, "comm type \"telnet\""},
      {"comm type empty", With(Door32Lines(), 1, ""), platform::kIllegalFunctionCall,
       platform::location::kDoor32CommType, "comm type \"\""},
      {"comm type 1.5", With(Door32Lines(), 1, "1.5"), platform::kIllegalFunctionCall,
       platform::location::kDoor32CommType, "comm type \"1.5\""},
      {"handle word", With(Door32Lines(), 2, "SOCKET"), platform::kIllegalFunctionCall,
       platform::location::kDoor32HandleNumber, "\"SOCKET\" is not a number"},
      {"handle empty", With(Door32Lines(), 2, ""), platform::kIllegalFunctionCall,
       platform::location::kDoor32HandleNumber, "is not a number"},
      {"handle closed", With(Door32Lines(), 2, ClosedDescriptor()), platform::kBadFileNumber,
       platform::location::kDoor32HandleClosed, "is not an open descriptor"},
      {"handle a regular file", With(Door32Lines(), 2, std::to_string(openFile.Get())),
       platform::kBadFileNumber, platform::location::kDoor32HandleClosed,
       "is not an open descriptor"},
      {"serial handle closed", With(With(Door32Lines(), 1, "1"), 2, ClosedDescriptor()),
       platform::kBadFileNumber, platform::location::kDoor32HandleClosed,
       "is not an open descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must be judged by its own report, so the file left by the case before is removed.
    std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
    t_.io.line.SetDropFileLine({});
    WatchTheWait();
    ExpectReported([&] { Read(c.lines); }, c.code, c.location);
    EXPECT_NE(messageRow_.find("DOOR32.SYS: "), std::string::npos) << messageRow_;
    EXPECT_NE(messageRow_.find(c.message), std::string::npos) << messageRow_;
    // A refused file must not leave a line behind, even when its comm type was valid and only the
    // handle failed.
    EXPECT_EQ(LineNamed().value_or(DropFileLine{}), DropFileLine{});
    EXPECT_EQ(FileText("DOOR32.SYS"), testsupport::CrLfLines(c.lines)) << "nothing written";
  }
}

TEST_F(Door32SysReaderTest, LintelCom1TakesThePlaceOfTheHandle) {
  // With this variable set, the closed descriptor that ends the session in the table above is
  // accepted and the call still gets port 1.
  t_.io.environment.Set("LINTEL_COM1", "stdio");
  Read(With(Door32Lines(), 2, ClosedDescriptor()));
  EXPECT_TRUE(ErrorLog().empty());
  EXPECT_EQ(record().commPort, 1);
  // The format is still checked: a handle that is no number is a damaged file.
  ExpectReported([&] { Read(With(Door32Lines(), 2, "x")); }, platform::kIllegalFunctionCall,
                 platform::location::kDoor32HandleNumber);
}

TEST_F(Door32SysReaderTest, AMissingFileIsReportedAtTheReadersLocation) {
  // No file is written here, so the path is set by hand; the report then carries the reader's own
  // location instead of one of the format checks.
  record().dropFilePath = "C:\\DOOR32.SYS";
  ExpectReported([&] { ReadDoor32(); }, platform::kFileNotFound,
                 platform::location::kDoor32SysReader);
}

}  // namespace
}  // namespace lintel
