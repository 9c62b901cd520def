#include "lintel/input_line.h"

#include <string>
#include <vector>

#include "display/carrier_watch.h"
#include "display/local_backspace.h"
#include "display/status_line.h"
#include "display/write_text.h"
#include "lintel/check_timeouts.h"
#include "lintel/kit_clock.h"
#include "lintel/session_error_trap.h"
#include "lintel/sysop_keys.h"
#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/console/local_console.h"
#include "platform/line/caller_charset.h"
#include "platform/line/serial_line.h"
#include "platform/waiter.h"

namespace lintel {

namespace {

constexpr size_t kMostWrappedLines = 20;

// The state of one InputLine call.
struct LineInput {
  getsys::Session& session;
  int16_t maxLength;
  int16_t echoColour;
  int16_t echoBackground;
  int16_t autoEnter;
  int16_t echo;
  int16_t startColumn = 1;
  std::vector<std::string> wrapped;

  getsys::SessionRecord& record() { return session.record; }

  size_t TotalLength() const {
    size_t total = session.record.inputText.size();
    for (const std::string& line : wrapped) total += line.size();
    return total;
  }

  void Refuse() { display::WriteText(session, "", {.colour = 15, .bell = 1}); }

  void Backspace() {
    getsys::SessionRecord& r = record();
    if (r.inputText.empty()) return;
    if (r.displayOn == -1) {
      display::LocalBackspace(session, r.cursorRow, r.cursorCol);
    } else if (r.cursorCol > 1) {
      // Nothing is shown locally, but the caller's cursor still goes back one column.
      --r.cursorCol;
    } else if (r.cursorRow > 1) {
      --r.cursorRow;
      r.cursorCol = 80;
    }
    if (r.localMode == 0) {
      session.io.line.CommSendString("\b \b");
      display::CheckCarrierNotification(session);
    }
    r.inputText.pop_back();
    session.io.console.SetCursor(r.cursorRow, r.cursorCol);
    if (r.inputText.empty() && !wrapped.empty()) {
      r.inputText = wrapped.back();
      const bool firstLine = wrapped.size() == 1;
      wrapped.pop_back();
      r.cursorCol = static_cast<int16_t>(r.inputText.size() + (firstLine ? startColumn : 1));
      r.cursorRow = static_cast<int16_t>(r.cursorRow - 1);
      display::WriteText(session, "", {.colour = 15, .row = r.cursorRow, .column = r.cursorCol});
    }
  }

  // Returns true when the input is complete (autoEnter at the limit).
  bool Accept(char key) {
    getsys::SessionRecord& r = record();
    r.lastKeySecond = SecondsSinceMidnight(session);
    r.suppressCodes = 1;
    if (maxLength > 0 && TotalLength() == static_cast<size_t>(maxLength) && autoEnter == 0) {
      Refuse();
      return false;
    }
    // The list of wrapped lines is full: a character that would need one more is refused.
    if (wrapped.size() == kMostWrappedLines && r.cursorCol + 1 >= 80 &&
        (r.inputText + key).find(' ') != std::string::npos) {
      Refuse();
      return false;
    }
    const std::string typed(1, key);
    if (echo == 1) {
      display::WriteText(session, typed, {.colour = echoColour, .background = echoBackground});
    }
    r.inputText += typed;
    r.suppressCodes = 0;

    if (r.cursorCol >= 80) WordWrap();
    return maxLength > 0 && TotalLength() >= static_cast<size_t>(maxLength) && autoEnter == 1;
  }

  void WordWrap() {
    getsys::SessionRecord& r = record();
    size_t blank = r.inputText.rfind(' ');
    if (blank == std::string::npos) return;
    const size_t p = blank + 1;  // 1-based position of the blank
    std::string tail = r.inputText.substr(p);
    wrapped.push_back(r.inputText.substr(0, p));
    r.cursorCol = static_cast<int16_t>(r.cursorCol - static_cast<int>(r.inputText.size()) +
                                       static_cast<int>(p));
    r.suppressCodes = 1;
    display::WriteText(session, std::string(tail.size(), ' '),
                       {.colour = echoColour,
                        .background = echoBackground,
                        .row = r.cursorRow,
                        .column = r.cursorCol,
                        .lineBreak = 1});
    r.suppressCodes = 1;
    display::WriteText(session, tail,
                       {.colour = echoColour,
                        .background = echoBackground,
                        .row = r.cursorRow,
                        .column = r.cursorCol});
    r.inputText = tail;
  }

  void Finish() {
    getsys::SessionRecord& r = record();
    if (r.skipInputLineBreak == 1) {
      r.skipInputLineBreak = 0;
    } else {
      display::LineBreaks(session, 1);
    }
    if (wrapped.empty()) return;
    std::string whole;
    for (const std::string& line : wrapped) whole += line;
    r.inputText = whole + r.inputText;
  }
};

// Sleeps until a byte, a key or the next whole second, when every check runs again.
void WaitForNextPass(getsys::Session& session) {
  const platform::WallTime now = session.io.clock.Now();
  const int64_t deadline = session.io.clock.MonotonicMs() + (1000 - now.millisecond);
  std::vector<platform::Watch> watches{{&session.io.keyboard, true}};
  if (session.record.localMode == 0) watches.push_back({&session.io.line, true});
  session.io.waiter.WaitUntil(deadline, watches);
}

// Backspace, or DEL as most terminals send for it.
bool IsBackspace(int key) {
  return key == 8 || key == 127;
}

// A key that goes into the line: printable ASCII, and the PC characters 128-254 where the
// keys are decoded characters (LINTEL_INPUT_8BIT); 255 is the PC's blank, never typed.
bool IsAccepted(int key, bool eightBit) {
  return (key >= 32 && key < 127) || (eightBit && key >= 128 && key <= 254);
}

}  // namespace

void InputLine(getsys::Session& session, int16_t maxLength, int32_t timeoutSeconds,
               int16_t echoColour, int16_t echoBackground, int16_t autoEnter,
               std::string_view prompt, int16_t promptColour, int16_t promptBackground, int16_t row,
               int16_t column, int16_t echo) {
  SessionErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    LineInput input{session, maxLength, echoColour, echoBackground, autoEnter, echo, 1, {}};
    session.io.console.ShowCursor(true);
    r.inputText = "";
    // The idle clock goes on from the last key: a question asked again after its own
    // time-out must not keep an idle caller on the line for ever.
    const int32_t startSecond = SecondsSinceMidnight(session);
    const int32_t timeout = timeoutSeconds < 0 ? -timeoutSeconds : timeoutSeconds;
    const bool eightBit = platform::EightBitInputSetting(session.io.environment);

    display::WriteText(session, prompt,
                       {.colour = promptColour,
                        .background = promptBackground,
                        .row = row,
                        .column = column,
                        .colourCodes = 1});
    input.startColumn = r.cursorCol;

    // The status line is refreshed once at every 30-second mark of the clock: at the first
    // pass on or after the mark, so a pass held up past the mark's second does not skip it.
    const int32_t entrySecond = SecondsSinceMidnight(session);
    int32_t lastMark = entrySecond % 30 == 0 ? -1 : entrySecond / 30;
    for (;;) {
      display::CheckCarrierNotification(session);
      CheckTimeouts(session, r.lastKeySecond);

      const int32_t mark = SecondsSinceMidnight(session) / 30;
      if (mark != lastMark) {
        display::DrawStatusLine(session);
        lastMark = mark;
      }

      // One key a pass: a waiting local key is taken first and the caller's byte stays on
      // the line for the next pass, so nothing either side types is lost.
      const std::string localKey = session.io.keyboard.ReadKey();
      const int localCode = localKey.size() == 1 ? static_cast<uint8_t>(localKey[0]) : -1;
      int remoteKey = -1;  // none
      if (r.localMode == 0) {
        if (session.io.line.CommCarrierLost() != 0) HandleCarrierLoss(session);
        if (localKey.empty()) {
          uint8_t byte = session.io.line.CommReadChar();
          if (byte != 0 && !(r.useFossil == 1 && byte == '*')) remoteKey = byte;
        }
      }
      if (remoteKey >= 0) r.lastKeySecond = SecondsSinceMidnight(session);

      const int key = localKey.empty() ? remoteKey : localCode;
      if (IsBackspace(key)) {
        input.Backspace();
      } else if (key == 13) {
        input.Finish();
        return;
      } else if (IsAccepted(key, eightBit)) {
        if (input.Accept(static_cast<char>(key))) {
          input.Finish();
          return;
        }
      }

      if (!localKey.empty()) {
        r.lastKeySecond = SecondsSinceMidnight(session);
        SetLastKeyCode(session, localKey);
        if (localKey == "\x1b" && r.chatActive == 1) {
          r.inputText = r.escChar;
          return;
        }
        DispatchSysopKey(session);
      }

      if (timeout != 0 && SecondsSince(session, startSecond) > timeout) {
        r.inputText = "-1";
        return;
      }
      if (remoteKey < 0 && localKey.empty()) WaitForNextPass(session);
    }
  });
}

}  // namespace lintel
