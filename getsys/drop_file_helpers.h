#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "getsys/session.h"

namespace getsys {

// Trims blanks (code 32 only, not tabs) from both ends.
std::string TrimBlanks(std::string_view text);
std::string UpperCase(std::string_view text);

// The value of the decimal number at the start of `text`: optional sign, digits, optional
// point and more digits; blanks are skipped; 0 when there is none.
double LeadingNumber(std::string_view text);
// LeadingNumber rounded to the nearest integer (halves to the even neighbour). A value outside
// the field's range throws RunTimeError{kOverflow, location}.
int16_t NumberToInt16(std::string_view text, int16_t location);
int32_t NumberToInt32(std::string_view text, int16_t location);
// Rounds a computed value into a field the same way.
int16_t RoundToInt16(double value, int16_t location);
int32_t RoundToInt32(double value, int16_t location);

// The lines of a text drop file, 1-based; lines past the end of the file are empty.
class DropFileLines {
 public:
  DropFileLines() = default;
  // `file`: the file the lines came from, which a number out of range names.
  explicit DropFileLines(std::vector<std::string> lines, std::string file = {})
      : lines_(std::move(lines)), file_(std::move(file)) {}
  // Line n (1-based) as read and trimmed; "" when the file had fewer lines.
  const std::string& Line(int n) const;
  int16_t Int16(int n, int16_t location) const;
  int32_t Int32(int n, int16_t location) const;
  // How many lines the file really had (up to the maximum read).
  int Count() const { return static_cast<int>(lines_.size()); }

 private:
  std::vector<std::string> lines_;
  std::string file_;
};

inline constexpr size_t kLongestText = 32767;

// The most bytes a text drop file of `maxLines` lines is read with: every line whole at the
// longest a line may be, so a longer one is still seen as too long.
constexpr size_t MostBytesOf(int maxLines) {
  return static_cast<size_t>(maxLines) * (kLongestText + 2);
}

// The first `most` bytes of the drop file at `path`, and the host path it was found at.
// Errors throw RunTimeError with `location`.
struct DropFileBytes {
  std::string bytes;
  std::string file;
};
DropFileBytes ReadDropFileBytes(const Session& session, std::string_view path, size_t most,
                                int16_t location);

// The session's drop file (dropFilePath) as its parse takes it: ReadDropFileBytes, with the
// session's dropFileText set to the character set LINTEL_DROPFILE_CHARSET names.
DropFileBytes ReadSessionDropFile(Session& session, size_t most, int16_t location);

// Up to `maxLines` lines of a text drop file's bytes (CR LF, CR or LF line ends, Ctrl-Z as
// the end), each trimmed of blanks and in CP437 (DecodeDropFileLine into `text`, which starts
// afresh in its character set). `file` is the host path a failure names; a line longer than
// the longest text (32767 bytes) is kOutOfStringSpace at `location`.
DropFileLines SplitDropFileLines(std::string_view bytes, std::string_view file, int maxLines,
                                 int16_t location, DropFileText& text);

// The port of a port text ("COM2:" -> 2: the text without its first three characters, as a
// number). A port outside 1-15 makes the session local: commPort 0, localMode 1,
// connectSpeed "LOCAL". Returns true when it did.
bool ApplyPortText(SessionRecord& record, std::string_view portText, int16_t location);

// Hours (first two characters) * 60 + minutes (last two characters) of an "HH:MM" text.
int16_t LogonMinuteOf(std::string_view logonTimeText, int16_t location);
// logonTimeText from the clock ("HH:MM") and logonMinute from it.
void LogonTimeFromClock(Session& session, int16_t location);

// Dates of the last call as "MM-DD-YY".
std::string DateFromSlashed(std::string_view mmddyy);  // DOOR.SYS "MM/DD/YY"
std::string DateFromCallinfo(std::string_view text);   // first 8 characters, "/" -> "-"
std::string DateFromYymmdd(std::string_view yymmdd);   // PCBoard "YYMMDD"
std::string TodayAsShortDate(const Session& session);  // "MM-DD-YY" of the clock

}  // namespace getsys
