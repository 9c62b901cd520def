/*
 * Works out the caller's minutes and paints the two bottom rows of the local screen, as status or
 * as key help. DrawStatusLine first updates the times in the session record and then draws,
 * provided the display is on. Both displays paint between BeginBottomRows, which opens the text
 * window down to row 25, and EndBottomRows, which closes it to rows 1-23 and puts the cursor back
 * where the record has it. The record's helpLineShown decides what ToggleHelpLine does next.
 */
#include "display/status_line.h"

#include <cmath>
#include <string>

#include "display/error_trap.h"
#include "platform/clock.h"
#include "platform/console/local_console.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace display {

namespace {

constexpr int kStatusRow = 24;
constexpr int kSecondRow = 25;
// Text attributes: the low four bits are the foreground, the next three the background, and the
// top bit blinks, so 0xF0 is 0x70 blinking.
constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlinkingBlackOnWhite = 0xF0;

// Writes text cell by cell from (row, column) so nothing scrolls; returns the column after it.
int Put(platform::LocalConsole& console, int row, int column, std::string_view text,
        uint8_t attribute) {
  for (char c : text) {
    // Text running past the right edge is cut off, not wrapped to the next row.
    if (column > platform::kScreenColumns) break;
    console.WriteCell(row, column++, static_cast<uint8_t>(c), attribute);
  }
  return column;
}

// A number in a PRINT USING field of `width` digits ("###"), with commas when asked
// ("##,###"); a number too wide for its field gets a leading "%".
std::string Using(int64_t value, int width, bool commas) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (commas) {
    // Commas go in from the right, so positions still to be visited do not shift: 12345 becomes
    // "12,345".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
      digits.insert(static_cast<size_t>(at), ",");
    }
  }
  if (value < 0) digits = "-" + digits;
  if (static_cast<int>(digits.size()) > width) return "%" + digits;
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// Each width just fits its range, so no "%" appears: 1234 gives "1,234". A single digit is set
// between spaces, as " 5 ".
std::string TimesOnText(int16_t timesOn) {
  if (timesOn > 9999) return Using(timesOn, 6, true);
  if (timesOn > 999) return Using(timesOn, 5, true);
  if (timesOn > 99) return Using(timesOn, 3, false);
  if (timesOn > 9) return Using(timesOn, 2, false);
  return (timesOn >= 0 ? " " : "") + std::to_string(timesOn) + " ";
}

// Both fields end at column 73: 1250 fills columns 70-73, and 45 is padded to " 45" in columns
// 71-73.
void PutMinutes(platform::LocalConsole& console, int row, int16_t minutes) {
  if (minutes > 999) {
    Put(console, row, 70, Using(minutes, 4, false), kBlackOnWhite);
  } else {
    Put(console, row, 71, Using(minutes, 3, false), kBlackOnWhite);
  }
}

// The record holds 16-bit minutes; a value outside that range raises the overflow error instead of
// wrapping round.
int16_t ToMinutes(int32_t value) {
  if (value < -32768 || value > 32767) {
    throw platform::RunTimeError{platform::kOverflow, platform::location::kStatusTimes};
  }
  return static_cast<int16_t>(value);
}

// Pair this with EndBottomRows on every path. A return in between would leave the cursor hidden
// and the text window open over the status rows.
void BeginBottomRows(getsys::Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.ShowCursor(false);
  console.SetTextWindow(1, 25);
  for (int row = kStatusRow; row <= kSecondRow; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      console.WriteCell(row, column, ' ', kBlackOnWhite);
    }
  }
}

void EndBottomRows(getsys::Session& session) {
  platform::LocalConsole& console = session.io.console;
  console.SetTextWindow(1, 23);
  console.SetColour(15, 0);
  console.SetCursor(session.record.cursorRow, session.record.cursorCol);
  console.ShowCursor(true);
}

// A one-digit node is padded to two cells, so the text after it starts at column 3 for nodes 0 to
// 99.
int PutNodeNumber(getsys::Session& session) {
  std::string node = std::to_string(session.record.nodeNumber);
  if (session.record.nodeNumber < 10) node += ' ';
  return Put(session.io.console, kStatusRow, 1, node, kYellowOnRed);
}

// Rounds half to the even neighbour, as the PC's integer conversion did.
int RoundHalfEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

void DrawStatusLine(getsys::Session& session) {
  WithErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    const platform::WallTime now = session.io.clock.Now();
    int32_t nowMinute = now.hour * 60 + now.minute;
    // Past midnight the clock reads less than the door's start, so a day is added: start 1430 and
    // now 10 give 1450, or 20 minutes in the door.
    if (nowMinute < r.doorStartMinute) nowMinute += 1440;
    r.nowMinute = ToMinutes(nowMinute);
    r.doorMinutesUsed = ToMinutes(nowMinute - r.doorStartMinute);
    int32_t used = nowMinute - r.logonMinute;
    // The logon can lie before midnight and the door's start after it: logon 1430, now 20 gives
    // -1410, and a day more makes it 30.
    if (used < 0) used += 1440;
    r.minutesUsed = ToMinutes(used);
    // A positive sysopTimeAdjust takes minutes away and a negative one gives them. Time overrun
    // shows as 0, not as a negative number.
    int32_t left = int32_t{r.minutesAtStart} - r.sysopTimeAdjust - r.doorMinutesUsed;
    r.minutesLeft = ToMinutes(left < 1 ? 0 : left);

    // The times above are stored even with the display off; keep this test below them.
    if (r.displayOn != -1) return;
    platform::LocalConsole& console = session.io.console;
    BeginBottomRows(session);
    // The status replaces any key help, so the next ToggleHelpLine brings the help up again.
    r.helpLineShown = 0;

    int column = PutNodeNumber(session);
    std::string caller = "(" + r.connectSpeed;
    if (r.localMode == 0 && r.errorCorrected != 0) caller += "E";
    caller += ") " + r.userName;
    column = Put(console, kStatusRow, column, caller, kBlackOnWhite);

    std::string door = r.doorName + r.doorVersion;
    // Centres the door's name: 9 characters start at column 35, while 8 give 35.5, rounded to 36.
    // A caller text reaching beyond that column pushes the name to two cells after its end.
    int doorColumn = RoundHalfEven((79.0 - static_cast<double>(door.size())) / 2.0);
    if (column > doorColumn) doorColumn = column + 2;
    Put(console, kStatusRow, doorColumn, door, kBlackOnWhite);

    PutMinutes(console, kStatusRow, r.minutesUsed);
    if (getsys::IsPcboardSession(r.dropFileKind)) {
      Put(console, kStatusRow, 74, r.sysopFlag, kBlinkingBlackOnWhite);
    }
    Put(console, kStatusRow, 75, r.logonTimeText, kBlackOnWhite);

    Put(console, kSecondRow, 1, r.ansiDetected == -1 ? "G" : "A", kBlackOnWhite);
    Put(console, kSecondRow, 3, "(" + r.lastDateOn + ")  ", kBlackOnWhite);
    // The figure between "Sec(" and ")=" is a level nothing in the door sets: 0.
    Put(console, kSecondRow, 15, "Sec(0)=" + std::to_string(r.securityLevel), kBlackOnWhite);
    Put(console, kSecondRow, 27,
        "Times On=" + TimesOnText(r.timesOn) + "  Up:Dn=" + std::to_string(r.totalUploads) + ":" +
            std::to_string(r.totalDownloads),
        kBlackOnWhite);
    Put(console, kSecondRow, 60, "HOME=Help", kBlackOnWhite);
    PutMinutes(console, kSecondRow, r.minutesLeft);
    Put(console, kSecondRow, 75, platform::TimeText(now).substr(0, 5), kBlackOnWhite);
    EndBottomRows(session);
  });
}

void ToggleHelpLine(getsys::Session& session) {
  WithErrorTrap(session, [&] {
    getsys::SessionRecord& r = session.record;
    if (r.helpLineShown == 0) {
      // The flag changes even when the display is off and nothing is drawn.
      r.helpLineShown = 1;
      if (r.displayOn != -1) return;
      platform::LocalConsole& console = session.io.console;
      BeginBottomRows(session);
      int column = PutNodeNumber(session);
      // The bytes 0x18 to 0x1B are the up, down, right and left arrows of CP437.
      std::string keys;
      if (getsys::IsPcboardSession(r.dropFileKind)) {
        keys =
            "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   "
            "\x1b = Level-";
      } else {
        keys =
            " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = "
            "Subtract Level ";
      }
      Put(console, kStatusRow, column, keys, kBlackOnWhite);
      Put(console, kSecondRow, 1,
          "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
          kBlackOnWhite);
      // Columns 12, 24 and 47 are the blanks between the brackets of the text above; changing that
      // text means moving them too.
      Put(console, kSecondRow, 12, r.printerOn == -1 ? "Y" : "N", kBlackOnWhite);
      Put(console, kSecondRow, 24, r.pageBell == -1 ? "Y" : "N", kBlackOnWhite);
      Put(console, kSecondRow, 47, r.callerAlarm == -1 ? "Y" : "N", kBlackOnWhite);
      EndBottomRows(session);
    } else if (r.helpLineShown == 1) {
      r.helpLineShown = 0;
      if (r.displayOn == -1) DrawStatusLine(session);
    }
  });
}

}  // namespace display
