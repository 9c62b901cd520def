/*
 * Checks that CheckDropFile returns at once for a file that exists, and shows, waits and reports
 * when it does not. Time comes from the test's own clock, so a wait can be measured to the
 * millisecond and a key press can be scheduled ahead. A test that looks at the wait calls
 * WatchTheWait first; the picture is then taken through AtTheWait while CheckDropFile runs, and
 * compared once ExpectReported has returned.
 */
#include "lintel/check_drop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_time_error.h"
#include "tests/getsys/drop_file_test_fixture.h"
#include "tests/support/recording_log.h"

namespace lintel {
namespace {

class CheckDropFileTest : public testsupport::DropFileTest {
 protected:
  // The picture (and the time) of the check's wait, taken once.
  void WatchTheWait() {
    // The callback reads startMs_ only when the wait comes, so setting it after this registration
    // is early enough.
    AtTheWait([this] {
      messageRow_ = t_.io.console.RowText(19);
      // The row begins with 19 blanks, so column 20, counted from 1, holds the first letter of the
      // message.
      messageCell_ = t_.io.console.CellAt(19, 20);
      waitedMs_ = t_.io.clock.MonotonicMs() - startMs_;
    });
    startMs_ = t_.io.clock.MonotonicMs();
  }

  int64_t startMs_ = 0;
  int64_t waitedMs_ = -1;
  std::string messageRow_;
  platform::ScreenCell messageCell_;
};

TEST_F(CheckDropFileTest, AnExistingFileReturnsAtOnce) {
  PutDropFile("DOOR.SYS", "COM1:\r\n");
  const int64_t before = t_.io.clock.MonotonicMs();
  CheckDropFile(session(), "C:\\DOOR.SYS", 30);
  EXPECT_EQ(t_.io.clock.MonotonicMs(), before);
  EXPECT_TRUE(ErrorLog().empty());
  EXPECT_EQ(t_.io.console.RowText(19), std::string(80, ' '));
}

TEST_F(CheckDropFileTest, AMissingFileShowsTheMessageWaitsAndReportsFileNotFound) {
  t_.io.console.Print("something the BBS left on the screen");
  WatchTheWait();
  testsupport::RecordingLog log;
  t_.io.services.log = &log;
  ExpectReported([&] { CheckDropFile(session(), "C:\\DOOR.SYS", 30); }, platform::kFileNotFound, 30,
                 dir_.PathOf("DOOR.SYS").string());
  ASSERT_EQ(log.lines.size(), 2u) << log.All();
  EXPECT_EQ(log.lines[0].text, "Error reading System File!! (C:\\DOOR.SYS)");
  EXPECT_EQ(log.lines[1].text, "Lintel: ERROR #  53  in Line 30 (File not found) FILE " +
                                   dir_.PathOf("DOOR.SYS").string());
  EXPECT_EQ(messageRow_,
            std::string(19, ' ') + "Error reading System File!!" + std::string(80 - 19 - 27, ' '));
  EXPECT_EQ(messageCell_.attribute, 0x0C);  // bright red on black
  // Four PC seconds of 18 ticks.
  EXPECT_GE(waitedMs_, 3900);
  // 4 x 18 = 72 ticks of about 54.9 ms come to some 3955 ms, hence the bounds just below four true
  // seconds.
  EXPECT_LE(waitedMs_, 4000);
}

TEST_F(CheckDropFileTest, ALocalKeyEndsTheWaitEarly) {
  WatchTheWait();
  t_.io.keyboard.Press(" ", startMs_ + 1000);
  ExpectReported([&] { CheckDropFile(session(), "C:\\CALLINFO.BBS", 20); }, platform::kFileNotFound,
                 20);
  EXPECT_EQ(waitedMs_, 1000);
  EXPECT_FALSE(t_.io.keyboard.HasPendingInput());  // the key was taken
}

TEST_F(CheckDropFileTest, AnEmptyPathOrADirectoryCountsAsMissing) {
  ExpectReported([&] { CheckDropFile(session(), "", 75); }, platform::kFileNotFound, 75);
  // LINTEL.ERR from the first report is removed so that nothing of it is left when the second one
  // is checked.
  std::filesystem::remove(dir_.PathOf("LINTEL.ERR"));
  dir_.MakeDirectory("DOOR.SYS");
  ExpectReported([&] { CheckDropFile(session(), "C:\\DOOR.SYS", 30); }, platform::kFileNotFound,
                 30);
}

}  // namespace
}  // namespace lintel
