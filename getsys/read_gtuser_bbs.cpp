#include "getsys/read_gtuser_bbs.h"

#include <array>
#include <string>
#include <string_view>

#include "display/error_trap.h"
#include "getsys/drop_file_helpers.h"
#include "platform/clock.h"
#include "platform/locations.h"
#include "platform/run_time_error.h"

namespace getsys {

namespace {

// The BBS encodes the security level in the line's first character.
int32_t SecurityFromLetter(unsigned char c) {
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// Fields 1 to 8 of the line, each the text from one blank up to the next, trimmed. The
// character right after the sixth blank belongs to field 6 even when it is a blank.
std::array<std::string, 9> CutFields(std::string_view line) {
  constexpr int16_t at = platform::location::kGtuserFields;
  std::array<size_t, 10> blank{};  // blank[1..9], 0-based positions
  size_t from = 0;
  for (int k = 1; k <= 9; ++k) {
    if (k == 7) from = blank[6] + 2;
    size_t found = from <= line.size() ? line.find(' ', from) : std::string_view::npos;
    if (found == std::string_view::npos) {
      throw platform::RunTimeError{platform::kIllegalFunctionCall, at};
    }
    blank[k] = found;
    from = found + 1;
  }
  std::array<std::string, 9> fields;
  for (int k = 1; k <= 8; ++k) {
    fields[k] = TrimBlanks(line.substr(blank[k], blank[k + 1] - blank[k]));
  }
  return fields;
}

}  // namespace

// Port and node were set from the door's configuration before this runs.
void ReadGtuserBbs(Session& session) {
  display::WithErrorTrap(session, [&] {
    constexpr int16_t at = platform::location::kGtuserBbsReader;
    SessionRecord& r = session.record;
    r.dropFileKind = kGtuserBbs;
    const std::string line = ReadDropFileLines(session, r.dropFilePath, 1, at).Line(1);
    if (line.empty()) {
      throw platform::RunTimeError{platform::kIllegalFunctionCall,
                                   platform::location::kGtuserFields};
    }

    r.securityLevel = SecurityFromLetter(static_cast<unsigned char>(line[0]));
    const std::array<std::string, 9> field = CutFields(line);
    r.firstName = field[1];
    r.lastName = field[2] == ";" ? std::string(" ") : field[2];
    r.userName = r.firstName + " " + r.lastName;
    if (line.find(" SY ") != std::string::npos) r.isSysop = 1;

    const std::string& speed = field[4];
    size_t comma = speed.find(',');
    if (comma != std::string::npos) {
      r.portSpeed = speed.substr(0, comma);  // the field is trimmed already
      r.connectSpeed = speed.substr(comma + 1);
    } else {
      r.connectSpeed = speed;
    }
    if (speed.find("LOCAL") != std::string::npos) {
      r.connectSpeed = "LOCAL";
      r.localMode = 1;
    }
    if (field[5] == "ANSI") r.ansiGraphics = -1;
    r.lastDateOn = field[6];
    r.logonTimeText = line.substr(line.size() - 5);
    r.logonMinute = LogonMinuteOf(r.logonTimeText, at);

    // The call's limit is the smaller of the two time fields, less what the caller has
    // already spent since logging on (the BBS does not run a call across midnight).
    int16_t minutes = NumberToInt16(field[7], at);
    int16_t dailyMinutes = NumberToInt16(field[8], at);
    if (minutes > dailyMinutes) minutes = dailyMinutes;
    const int spent = platform::MinutesOfDay(session.io.clock.Now()) - r.logonMinute;
    r.minutesAtStart = RoundToInt16(static_cast<double>(minutes) - spent, at);
    r.displayOn = -1;
  });
}

}  // namespace getsys
