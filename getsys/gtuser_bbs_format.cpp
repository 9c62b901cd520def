#include "getsys/gtuser_bbs_format.h"

#include <array>
#include <string>

#include "getsys/drop_file_helpers.h"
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

void ParseGtuserBbs(std::string_view bytes, std::string_view file, SessionRecord& r) {
  constexpr int16_t at = platform::location::kGtuserBbsReader;
  const std::string line = SplitDropFileLines(bytes, file, 1, at, r.dropFileText).Line(1);
  if (line.empty()) {
    throw platform::RunTimeError{platform::kIllegalFunctionCall, platform::location::kGtuserFields};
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
  // The call's limit is the smaller of the two time fields.
  const int16_t minutes = NumberToInt16(field[7], at);
  const int16_t dailyMinutes = NumberToInt16(field[8], at);
  r.minutesAtStart = minutes > dailyMinutes ? dailyMinutes : minutes;
  r.displayOn = -1;
}

}  // namespace getsys
