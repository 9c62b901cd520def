/*
 * Simulates a serial line with a caller at the other end, driven by the test's clock. Arrive()
 * queues bytes by time, and the read calls take them from the front once they are due. Nothing
 * happens by itself when a hang-up time passes: FindHangUp() raises the carrier loss when a call
 * next looks. Sent text, opens, closes and purges are recorded for the test.
 */
#include "tests/support/scripted_line.h"

#include <algorithm>

#include "platform/line/fd_serial_line.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace testsupport {

void ScriptedLine::Arrive(std::string bytes, int64_t atMonotonicMs) {
  if (bytes.empty()) return;
  // frontRead_ counts into the first arrival, so putting another before it would skip bytes of the
  // new one and repeat bytes already read.
  auto later =
      std::upper_bound(arrivals_.begin(), arrivals_.end(), atMonotonicMs,
                       [](int64_t atMs, const Arrival& arrival) { return atMs < arrival.atMs; });
  // The partly read first arrival stays first.
  if (later == arrivals_.begin() && frontRead_ > 0) ++later;
  arrivals_.insert(later, Arrival{atMonotonicMs, std::move(bytes)});
}

void ScriptedLine::CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits, int16_t parity,
                            int32_t baud, int16_t handshake, int16_t fossilMode) {
  // Recorded before anything can fail, and before statusOrIrq is overwritten, so failed opens
  // count too.
  opens_.push_back(CommOpenCall{port, statusOrIrq, dataBits, parity, baud, handshake, fossilMode});
  if (openFails_) {
    open_ = false;
    if (fossilMode == 0) {
      throw platform::RunTimeError{platform::kDeviceUnavailable, platform::location::kCommOpen};
    }
    statusOrIrq = 0;
    return;
  }
  open_ = true;
  if (fossilMode != 0) statusOrIrq = fossilAnswer_;
}

void ScriptedLine::CommClose() {
  ++closeCount_;
  open_ = false;
}

bool ScriptedLine::HasArrived() const {
  return !arrivals_.empty() && arrivals_.front().atMs <= clock_.MonotonicMs();
}

bool ScriptedLine::FindHangUp() {
  // The time is kept after it has passed, so later calls on an open line return true again.
  if (!open_ || !hangUpAtMs_ || *hangUpAtMs_ > clock_.MonotonicMs()) return false;
  RaiseCarrierLoss();
  return true;
}

void ScriptedLine::CommPurgeInput() {
  if (!open_) return;
  ++purgeCount_;
  while (HasArrived()) arrivals_.pop_front();
  // A partly read arrival was already due and is gone now, so the next one must start at its first
  // byte.
  frontRead_ = 0;
}

int16_t ScriptedLine::CommCharReady() {
  if (!open_) return 0;
  // The result is not used: bytes that have arrived stay readable after the hang-up.
  FindHangUp();
  return HasArrived() ? 1 : 0;
}

uint8_t ScriptedLine::CommReadChar() {
  if (CommCharReady() == 0) return 0;
  Arrival& first = arrivals_.front();
  auto byte = static_cast<uint8_t>(first.bytes[frontRead_++]);
  if (frontRead_ == first.bytes.size()) {
    arrivals_.pop_front();
    frontRead_ = 0;
  }
  return byte;
}

int16_t ScriptedLine::CommCarrierLost() {
  if (!open_) return 1;
  return FindHangUp() || CarrierLossRaised() ? 1 : 0;
}

void ScriptedLine::CommSendString(std::string_view text) {
  // Looking for the hang-up before appending keeps text sent at or after that moment out of sent_.
  if (!open_ || CarrierLossRaised() || FindHangUp()) return;
  sent_.append(text);
}

bool ScriptedLine::HasPendingInput() const {
  return open_ && HasArrived();
}

std::optional<int64_t> ScriptedLine::NextHangupMs() const {
  if (hangUpAtMs_ && *hangUpAtMs_ > clock_.MonotonicMs()) return hangUpAtMs_;
  return std::nullopt;
}

std::optional<int64_t> ScriptedLine::NextArrivalMs() const {
  if (!open_) return std::nullopt;
  const int64_t now = clock_.MonotonicMs();
  std::optional<int64_t> next;
  // The queue is in time order, so the first arrival later than now is the nearest.
  for (const Arrival& arrival : arrivals_) {
    if (arrival.atMs > now) {
      next = arrival.atMs;
      break;
    }
  }
  // The earlier event wins: with bytes due at 500 and a hang-up at 300, the answer at time 100 is
  // 300.
  if (hangUpAtMs_ && *hangUpAtMs_ > now && (!next || *hangUpAtMs_ < *next)) next = hangUpAtMs_;
  return next;
}

}  // namespace testsupport
