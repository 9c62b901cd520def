// The caller's hang-up, however the door comes to notice it.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/waiter.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

// However the door comes to notice that the caller hung up, the latch is raised, the line no
// longer offers its descriptor to waits, and sends return at once.
TEST(FdSerialLineCarrier, AHangUpIsCarrierLossOnEveryKindOfLine) {
  enum class Notice { CarrierCheck, Send, Read, Wait };
  const char* noticeNames[] = {"CommCarrierLost", "CommSendString", "CommCharReady", "wait"};
  for (LineKind kind : {LineKind::PseudoTerminal, LineKind::Socket}) {
    for (Notice notice : {Notice::CarrierCheck, Notice::Send, Notice::Read, Notice::Wait}) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", " + noticeNames[static_cast<int>(notice)]);
      Connection connection(kind);
      MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
      SystemLineWaits waits;
      FdSerialLine line(environment, waits.clock, waits.waiter);
      ASSERT_EQ(OpenFossil(line), kFossilSignature);
      line.CommSendString("before");
      ASSERT_EQ(ReadFrom(connection.CallerFd(), 6), "before");
      ASSERT_EQ(line.CommCarrierLost(), 0);

      connection.HangUp();
      SystemClock clock;
      const int64_t start = clock.MonotonicMs();
      switch (notice) {
        case Notice::CarrierCheck:
          EXPECT_NE(line.CommCarrierLost(), 0);
          break;
        case Notice::Send:
          line.CommSendString(std::string(100'000, 'x'));
          break;
        case Notice::Read:
          EXPECT_EQ(line.CommCharReady(), 0);
          break;
        case Notice::Wait: {
          PollWaiter waiter(clock);
          waiter.WaitUntil(start + 120'000, {Watch{&line, false}});
          EXPECT_LT(clock.MonotonicMs() - start, 30'000);
          break;
        }
      }
      EXPECT_TRUE(line.CarrierLossRaised());
      EXPECT_NE(line.CommCarrierLost(), 0);
      EXPECT_EQ(line.PollDescriptor(), -1);
      line.CommSendString(std::string(100'000, 'y'));  // returns: nothing more to deliver
      line.EnableCarrierNotification(true);
      EXPECT_TRUE(line.CarrierLossPending());
    }
  }
}

// The idle-time re-open after the caller went: the line opens (as a FOSSIL driver answers
// without a carrier) and the carrier check that follows finds the loss.
TEST(FdSerialLineCarrier, AReopenAfterAHangUpOpensAndReportsTheLoss) {
  for (LineKind kind : {LineKind::PseudoTerminal, LineKind::Socket}) {
    SCOPED_TRACE(KindName(kind));
    Connection connection(kind);
    MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
    SystemLineWaits waits;
    FdSerialLine line(environment, waits.clock, waits.waiter);
    ASSERT_EQ(OpenFossil(line), kFossilSignature);
    line.CommClose();
    connection.HangUp();
    EXPECT_EQ(OpenFossil(line), kFossilSignature);
    EXPECT_NE(line.CommCarrierLost(), 0);
    EXPECT_TRUE(line.CarrierLossRaised());
  }
}

}  // namespace
}  // namespace platform
