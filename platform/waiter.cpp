/*
 * Puts the program to sleep until something it watches needs attention, then reports what happened
 * through the sources' own callbacks. The poll-based wait returns at once if input is already
 * buffered; otherwise it builds a descriptor list with a parallel list of owners, shortens the
 * deadline to the earliest arrival, sleeps, and hands each result to its owner. The manual wait
 * does the like by moving a test clock. The tick wait loops over either one, because a single wait
 * may return before its deadline.
 */
#include "platform/waiter.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace platform {

namespace {

// Tells each source watched for input whose own time has come.
void TellDue(const Clock& clock, const std::vector<Watch>& watches) {
  // One reading of the clock serves the whole pass; a source due exactly now counts as due.
  const int64_t now = clock.MonotonicMs();
  for (const Watch& watch : watches) {
    if (watch.source == nullptr || !watch.forInput) continue;
    if (auto due = watch.source->NextArrivalMs(); due && *due <= now) watch.source->OnDue();
  }
}

}  // namespace

PollWaiter::PollWaiter(const Clock& clock, std::vector<InputSource*> alwaysWatched,
                       std::function<void()> beforeSleep)
    : clock_(clock),
      alwaysWatched_(std::move(alwaysWatched)),
      beforeSleep_(std::move(beforeSleep)) {}

void PollWaiter::WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) {
  WaitUntil(deadlineMs, std::vector<Watch>(watches));
}

void PollWaiter::WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) {
  std::vector<Watch> all = watches;
  for (InputSource* source : alwaysWatched_) all.push_back(Watch{source, true});

  // Input a source has already buffered may not show on its descriptor, so sleeping now could
  // leave it unread until the deadline.
  for (const Watch& watch : all) {
    if (watch.source != nullptr && watch.forInput && watch.source->HasPendingInput()) return;
  }
  if (beforeSleep_) beforeSleep_();

  std::vector<pollfd> fds;
  std::vector<InputSource*> owners;
  for (const Watch& watch : all) {
    if (watch.source == nullptr) continue;
    if (watch.forOutput) {
      // Each descriptor gets its own entry, with its source at the same index in owners; a source
      // watched both ways can appear twice.
      if (int fd = watch.source->OutputDescriptor(); fd >= 0) {
        fds.push_back(pollfd{fd, POLLOUT, 0});
        owners.push_back(watch.source);
      }
      if (!watch.forInput) continue;
    }
    int fd = watch.source->PollDescriptor();
    if (fd < 0) continue;
    fds.push_back(
        pollfd{fd, static_cast<short>(watch.forInput ? POLLIN : watch.source->HangupEvents()), 0});
    owners.push_back(watch.source);
  }

  for (const Watch& watch : all) {
    if (watch.source == nullptr || !watch.forInput) continue;
    if (auto wakeBy = watch.source->NextArrivalMs()) deadlineMs = std::min(deadlineMs, *wakeBy);
  }
  // A negative time-out makes poll wait without limit, which is used only when neither the caller
  // nor a source set a time.
  int timeoutMs = -1;
  if (deadlineMs != kNoDeadline) {
    int64_t remaining = deadlineMs - clock_.MonotonicMs();
    if (remaining <= 0) {
      TellDue(clock_, all);
      return;
    }
    // The cap keeps the 64-bit value within an int: with 90,000 ms left, poll gives up after
    // 60,000 and the caller waits again.
    timeoutMs = static_cast<int>(std::min<int64_t>(remaining, 60'000));
  }
  int ready = poll(fds.data(), fds.size(), timeoutMs);
  // Runs before the early return so that a time-out, where poll reports no descriptor, still tells
  // the sources that are due.
  TellDue(clock_, all);
  if (ready <= 0) return;  // time-out, or a signal (whose source is always watched)
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].events == POLLOUT) {
      if (fds[i].revents & POLLOUT) owners[i]->OnWritable();
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) owners[i]->OnHangup();
      continue;
    }
    // Reading comes first, so bytes that arrived before a hang-up are offered to the source before
    // it hears of the hang-up.
    if (fds[i].revents & POLLIN) owners[i]->OnReadable();
    if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      owners[i]->OnHangup();
    } else if ((fds[i].events & POLLIN) == 0 && (fds[i].revents & fds[i].events) != 0) {
      owners[i]->OnHangup();  // the peer closed, for a watch of the hang-up only
    }
  }
}

FileCloseWatch* PollWaiter::FileCloses() {
  if (!fileCloses_) fileCloses_ = std::make_unique<FileCloseWatch>();
  return fileCloses_.get();
}

void ManualWaiter::WaitUntil(int64_t deadlineMs, std::initializer_list<Watch> watches) {
  WaitUntil(deadlineMs, std::vector<Watch>(watches));
}

void ManualWaiter::WaitUntil(int64_t deadlineMs, const std::vector<Watch>& watches) {
  int64_t wakeAt = deadlineMs;
  for (const Watch& watch : watches) {
    if (watch.source == nullptr) continue;
    if (watch.forInput && watch.source->HasPendingInput()) return;
    if (watch.forInput) {
      if (auto arrival = watch.source->NextArrivalMs()) wakeAt = std::min(wakeAt, *arrival);
    }
    if (auto hangup = watch.source->NextHangupMs()) wakeAt = std::min(wakeAt, *hangup);
  }
  if (wakeAt == kNoDeadline) {
    ++stalledWaits_;
    throw std::logic_error("a wait with no deadline and no scripted input would never end");
  }
  // With a deadline of 5000, a key at 3000 and a hang-up at 2000, wakeAt is 2000 and only the
  // hang-up is reported.
  std::vector<InputSource*> hangingUp;
  for (const Watch& watch : watches) {
    auto hangup = watch.source != nullptr ? watch.source->NextHangupMs() : std::nullopt;
    if (hangup && *hangup <= wakeAt) hangingUp.push_back(watch.source);
  }
  clock_.AdvanceMs(std::max<int64_t>(wakeAt - clock_.MonotonicMs(), 0));
  // As poll() reports POLLHUP, the wait tells a source whose scripted hang-up came.
  for (InputSource* source : hangingUp) source->OnHangup();
  TellDue(clock_, watches);
}

bool WaitTicks(const Clock& clock, Waiter& waiter, int seconds, InputSource* keyboard,
               const std::vector<InputSource*>& hangupWatch,
               const std::function<void()>& afterWake) {
  if (seconds <= 0) return false;
  const int64_t deadline = TickDeadlineMs(clock.MonotonicMs(), seconds);
  std::vector<Watch> watches;
  if (keyboard != nullptr) watches.push_back(Watch{keyboard, true});
  for (InputSource* source : hangupWatch) watches.push_back(Watch{source, false});
  while (clock.MonotonicMs() < deadline) {
    if (keyboard != nullptr && keyboard->HasPendingInput()) return true;
    waiter.WaitUntil(deadline, watches);
    if (afterWake) afterWake();
  }
  // A key that came with the last wake-up, at the deadline itself, still counts as an early end.
  return keyboard != nullptr && keyboard->HasPendingInput();
}

}  // namespace platform
