#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/line/serial_line.h"

namespace testsupport {

// What one CommOpen call was given (statusOrIrq as it came in).
struct CommOpenCall {
  int16_t port = 0;
  int16_t statusOrIrq = 0;
  int16_t dataBits = 0;
  int16_t parity = 0;
  int32_t baud = 0;
  int16_t handshake = 0;
  int16_t fossilMode = 0;
  friend bool operator==(const CommOpenCall&, const CommOpenCall&) = default;
};

// The caller's line in unit tests, on the test's clock: bytes arrive at scripted times, what
// the door sends is kept, and the caller can hang up at a given time. It behaves as the real
// line does: reads return at once (0 when nothing has arrived), a closed line neither reads
// nor sends, and a hang-up is found (raising the latch) when the door next looks at the line
// (CommCarrierLost, CommCharReady, CommReadChar, a send); after that, sends deliver nothing.
class ScriptedLine final : public platform::SerialLine {
 public:
  explicit ScriptedLine(const platform::Clock& clock) : clock_(clock) {}

  // The caller's bytes reach the line at `atMonotonicMs` (default: now). Arrivals at the same
  // time keep the order they were scripted in.
  void Arrive(std::string bytes, int64_t atMonotonicMs);
  void Arrive(std::string bytes) { Arrive(std::move(bytes), clock_.MonotonicMs()); }
  // The carrier drops now, or at `atMonotonicMs`.
  void HangUp() { HangUpAt(clock_.MonotonicMs()); }
  void HangUpAt(int64_t atMonotonicMs) { hangUpAtMs_ = atMonotonicMs; }
  // What a FOSSIL open answers (default 0x1954).
  void SetFossilAnswer(int16_t answer) { fossilAnswer_ = answer; }
  // Opens fail as for a missing device: FOSSIL answers 0, direct mode throws
  // RunTimeError{kDeviceUnavailable, location::kCommOpen}.
  void SetOpenFails(bool fails) { openFails_ = fails; }

  // Every byte the door sent while the line was open and the caller there.
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  const std::vector<CommOpenCall>& Opens() const { return opens_; }
  int CloseCount() const { return closeCount_; }
  int PurgeCount() const { return purgeCount_; }

  void CommOpen(int16_t port, int16_t& statusOrIrq, int16_t dataBits, int16_t parity, int32_t baud,
                int16_t handshake, int16_t fossilMode) override;
  void CommClose() override;
  void CommPurgeInput() override;
  int16_t CommCharReady() override;
  uint8_t CommReadChar() override;
  int16_t CommCarrierLost() override;
  void CommSendString(std::string_view text) override;
  bool IsOpen() const override { return open_; }

  int PollDescriptor() const override { return -1; }
  bool HasPendingInput() const override;
  // The next scripted arrival, or the hang-up, still to come.
  std::optional<int64_t> NextArrivalMs() const override;
  // The scripted hang-up, while it is still to come.
  std::optional<int64_t> NextHangupMs() const override;
  void OnHangup() override { FindHangUp(); }

 private:
  struct Arrival {
    int64_t atMs;
    std::string bytes;
  };

  bool HasArrived() const;
  // True (and the latch raised) once the scripted hang-up time has come.
  bool FindHangUp();

  const platform::Clock& clock_;
  std::deque<Arrival> arrivals_;  // by time; the first may be partly read
  size_t frontRead_ = 0;
  std::optional<int64_t> hangUpAtMs_;
  int16_t fossilAnswer_ = platform::kFossilSignature;
  bool openFails_ = false;
  bool open_ = false;
  std::string sent_;
  std::vector<CommOpenCall> opens_;
  int closeCount_ = 0;
  int purgeCount_ = 0;
};

}  // namespace testsupport
