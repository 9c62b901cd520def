// SIGHUP and SIGTERM as the BBS's word that the caller is gone.
#include "platform/line/hangup_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/line/fd_serial_line.h"
#include "platform/waiter.h"
#include "tests/platform/serial_line_fixture.h"

namespace platform {
namespace {

// The parameter is the signal number, so each TEST_P below runs once with SIGHUP and once with
// SIGTERM.
class HangupSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(HangupSignalsTest, ASignalRaisesTheFlagAndWakesASleepingWait) {
  HangupSignals signals;
  EXPECT_FALSE(HangupSignals::Raised());
  SystemClock clock;
  PollWaiter waiter(clock, {&signals});
  const int64_t start = clock.MonotonicMs();
  // raise() signals the calling thread, so the handler runs in the sender and the sleeping main
  // thread gets no EINTR from it. The wake-up has to come through the `signals` object handed to
  // the waiter. The 50 ms give the wait time to fall asleep first.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    raise(GetParam());
  });
  // The deadline of 120 s is only a backstop: returning within 30 s shows that the signal ended
  // the wait, with room for a slow machine.
  waiter.WaitUntil(start + 120'000, std::vector<Watch>{});
  sender.join();
  EXPECT_LT(clock.MonotonicMs() - start, 30'000);
  EXPECT_TRUE(HangupSignals::Raised());

  // The wake-up was drained: the next wait sleeps to its deadline instead of spinning.
  const int64_t deadline = clock.MonotonicMs() + 100;
  waiter.WaitUntil(deadline, std::vector<Watch>{});
  EXPECT_GE(clock.MonotonicMs(), deadline);
}

TEST_P(HangupSignalsTest, TheLineTakesTheSignalAsCarrierLoss) {
  HangupSignals signals;
  Connection connection(LineKind::Socket);
  MapEnvironment environment({{"LINTEL_COM1", connection.Setting()}});
  SystemLineWaits waits;
  FdSerialLine line(environment, waits.clock, waits.waiter);
  ASSERT_EQ(OpenFossil(line), kFossilSignature);
  line.EnableCarrierNotification(true);
  EXPECT_FALSE(line.CarrierLossPending());

  // Nothing was pending just before this, so the loss reported next comes from the signal and not
  // from the socket.
  raise(GetParam());
  EXPECT_TRUE(line.CarrierLossPending());
  EXPECT_NE(line.CommCarrierLost(), 0);
  line.CommSendString("nobody there");
  char byte;
  // MSG_DONTWAIT keeps the test from hanging when there is nothing to read. A result of -1 means
  // that no byte of the string arrived; 0 would mean the end of the stream.
  EXPECT_EQ(recv(connection.CallerFd(), &byte, 1, MSG_DONTWAIT), -1);
}

INSTANTIATE_TEST_SUITE_P(HangupAndTerminate, HangupSignalsTest, ::testing::Values(SIGHUP, SIGTERM));

// Does nothing; the tests recognise it by its address.
void NoteSignal(int) {}

TEST(HangupSignals, GivesThePreviousDispositionsBackAndIgnoresSigpipeSigintSigquitMeanwhile) {
  struct sigaction mine {};
  mine.sa_handler = NoteSignal;
  sigemptyset(&mine.sa_mask);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction oldHup {
  }, oldTerm{}, oldPipe{}, oldInt{}, oldQuit{};
  // Known dispositions go in first, some with a handler and some default, so that giving them back
  // can be told from merely resetting to SIG_DFL. The test runner's own are kept for the end.
  sigaction(SIGHUP, &mine, &oldHup);
  sigaction(SIGTERM, &mine, &oldTerm);
  sigaction(SIGPIPE, &standard, &oldPipe);
  sigaction(SIGINT, &standard, &oldInt);
  sigaction(SIGQUIT, &mine, &oldQuit);

  auto handlerOf = [](int signalNumber) {
    struct sigaction current {};
    // With a null new action sigaction only reports the current one.
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
  };
  {
    HangupSignals signals;
    EXPECT_NE(handlerOf(SIGHUP), &NoteSignal);
    EXPECT_NE(handlerOf(SIGTERM), &NoteSignal);
    EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGQUIT), SIG_IGN);
    // Not restarted: a blocked call ends with EINTR, so its caller can look at the flag.
    struct sigaction hangup {};
    sigaction(SIGHUP, nullptr, &hangup);
    EXPECT_EQ(hangup.sa_flags & SA_RESTART, 0);
    EXPECT_THROW(HangupSignals second, std::logic_error);
    // The refused second object must not have disturbed the first, which still takes the signal.
    raise(SIGHUP);
    EXPECT_TRUE(HangupSignals::Raised());
  }
  // The flag was up at the end of the block, so destruction has to lower it as well.
  EXPECT_FALSE(HangupSignals::Raised());
  EXPECT_EQ(handlerOf(SIGHUP), &NoteSignal);
  EXPECT_EQ(handlerOf(SIGTERM), &NoteSignal);
  EXPECT_EQ(handlerOf(SIGPIPE), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGQUIT), &NoteSignal);
  {
    HangupSignals again;  // one at a time, not one ever
    EXPECT_FALSE(HangupSignals::Raised());
  }

  sigaction(SIGHUP, &oldHup, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

TEST(HangupSignals, AChildGetsTheDefaultDispositionsBack) {
  HangupSignals signals;
  sigset_t hangup, previous;
  sigemptyset(&hangup);
  sigaddset(&hangup, SIGHUP);
  // A forked child inherits the signal mask, so blocking SIGHUP here makes ResetForChild prove
  // that it unblocks the signal too.
  pthread_sigmask(SIG_BLOCK, &hangup, &previous);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  // The child reports through its exit status: 1 for a disposition that is not the default, 2 for
  // SIGHUP still blocked. _exit ends it without running destructors or exit handlers copied from
  // the parent.
  if (child == 0) {
    HangupSignals::ResetForChild();
    int status = 0;
    for (int signalNumber : {SIGHUP, SIGTERM, SIGPIPE}) {
      struct sigaction current {};
      sigaction(signalNumber, nullptr, &current);
      if (current.sa_handler != SIG_DFL) status = 1;
    }
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (sigismember(&blocked, SIGHUP)) status = 2;
    _exit(status);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
