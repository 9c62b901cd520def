/*
 * Turns the raw bytes of a BBS text drop file into trimmed lines, and turns the text of such lines
 * into numbers, dates and port values. The bytes are read up to a cap, split into DropFileLines
 * and then fetched by line number. For the session's own file the read has to come before the
 * split, because ReadSessionDropFile sets the utf8 flag that SplitDropFileLines keeps and decodes
 * by. Number fields pass through LeadingNumber and half-to-even rounding, and a value too large
 * for its field throws kOverflow at the caller's location.
 */
#include "getsys/drop_file_helpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "getsys/drop_file_charset.h"
#include "platform/clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/regular_file.h"
#include "platform/run_time_error.h"

namespace getsys {

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  skipBlanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool inFraction = false;
  double scale = 1;
  for (;; ++i) {
    // Blanks are skipped inside the number too, so "1 234" reads as 1234 and "- 5" as -5. A second
    // point or another character ends it: "2:" gives 2.
    skipBlanks();
    if (i >= text.size()) break;
    char c = text[i];
    if (c >= '0' && c <= '9') {
      if (inFraction) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !inFraction) {
      inFraction = true;
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

namespace {

double RoundHalfEven(double value) {
  double floor = std::floor(value);
  double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd)
  // gives -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace

int16_t RoundToInt16(double value, int16_t location) {
  double rounded = RoundHalfEven(value);
  // The range is tested after rounding, so 32767.4 fits and 32767.5 overflows. The negated form
  // also catches NaN, and the cast below is undefined for a value out of range.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    throw platform::RunTimeError{platform::kOverflow, location};
  }
  return static_cast<int16_t>(rounded);
}

int32_t RoundToInt32(double value, int16_t location) {
  double rounded = RoundHalfEven(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw platform::RunTimeError{platform::kOverflow, location};
  }
  return static_cast<int32_t>(rounded);
}

int16_t NumberToInt16(std::string_view text, int16_t location) {
  return RoundToInt16(LeadingNumber(text), location);
}

int32_t NumberToInt32(std::string_view text, int16_t location) {
  return RoundToInt32(LeadingNumber(text), location);
}

int16_t DropFileLines::Int16(int n, int16_t location) const {
  try {
    return NumberToInt16(Line(n), location);
  } catch (platform::RunTimeError& error) {
    // The conversion knows just a location, so the file's name is added here. The error is caught
    // by reference, which lets the rethrow carry the change.
    platform::NameFile(error, file_);
    throw;
  }
}

int32_t DropFileLines::Int32(int n, int16_t location) const {
  try {
    return NumberToInt32(Line(n), location);
  } catch (platform::RunTimeError& error) {
    platform::NameFile(error, file_);
    throw;
  }
}

const std::string& DropFileLines::Line(int n) const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string kEmpty;
  if (n < 1 || n > static_cast<int>(lines_.size())) return kEmpty;
  return lines_[static_cast<size_t>(n - 1)];
}

DropFileBytes ReadDropFileBytes(const Session& session, std::string_view path, size_t most,
                                int16_t location) {
  platform::DosFile file =
      platform::DosFile::Open(session.io.paths, path, platform::FileMode::Binary, location);
  DropFileBytes read{{}, file.HostPath()};
  while (read.bytes.size() < most) {
    // ReadAt counts positions from 1, hence the + 1. A short piece does not end the loop; an empty
    // one or reaching `most` does.
    const std::string piece =
        file.ReadAt(static_cast<int64_t>(read.bytes.size()) + 1,
                    std::min(platform::kLongestRead, most - read.bytes.size()), location);
    read.bytes += piece;
    if (piece.empty()) break;
  }
  file.Close(location);
  return read;
}

DropFileLines SplitDropFileLines(std::string_view bytes, std::string_view file, int maxLines,
                                 int16_t location, DropFileText& text) {
  constexpr char kEndOfFile = '\x1a';
  // Saved first, since the reset below wipes the flag along with the lines kept from an earlier
  // split.
  const bool utf8 = text.utf8;
  text = DropFileText{};
  text.utf8 = utf8;
  std::vector<std::string> lines;
  size_t at = 0;
  // Ctrl-Z at the start of a line adds no line, but text before it counts without a line end: "A",
  // CR LF, "B", Ctrl-Z gives two lines.
  while (static_cast<int>(lines.size()) < maxLines && at < bytes.size() &&
         bytes[at] != kEndOfFile) {
    std::string line;
    while (at < bytes.size() && bytes[at] != kEndOfFile) {
      const char c = bytes[at++];
      if (c == '\n') break;
      if (c == '\r') {
        // CR LF is one line end; without this step the LF would add an empty line and shift the
        // numbers of those after it.
        if (at < bytes.size() && bytes[at] == '\n') ++at;
        break;
      }
      // Refused here, before more of the line is taken.
      if (line.size() == kLongestText) {
        throw platform::RunTimeError{platform::kOutOfStringSpace, location, std::string(file)};
      }
      line += c;
    }
    // Trimmed before decoding, so the bytes handed over for the write-back have no outer blanks.
    // The size before the push plus 1 is the line's 1-based number.
    lines.push_back(DecodeDropFileLine(text, static_cast<int>(lines.size()) + 1, TrimBlanks(line)));
  }
  return DropFileLines(std::move(lines), std::string(file));
}

DropFileBytes ReadSessionDropFile(Session& session, size_t most, int16_t location) {
  DropFileBytes read = ReadDropFileBytes(session, session.record.dropFilePath, most, location);
  // Set after the read, so a read that throws leaves the old flag in place.
  session.record.dropFileText.utf8 = DropFileInUtf8Setting(session.io.environment);
  return read;
}

bool ApplyPortText(SessionRecord& record, std::string_view portText, int16_t location) {
  // Three characters or fewer leave an empty number, which reads as 0 and so makes the session
  // local. A number beyond 16 bits throws before the record is touched.
  std::string_view number = portText.size() > 3 ? portText.substr(3) : std::string_view();
  int16_t port = NumberToInt16(number, location);
  if (port < 1 || port > 15) {
    record.commPort = 0;
    record.localMode = 1;
    record.connectSpeed = "LOCAL";
    return true;
  }
  record.commPort = port;
  return false;
}

int16_t LogonMinuteOf(std::string_view logonTimeText, int16_t location) {
  std::string_view hours = logonTimeText.substr(0, 2);
  std::string_view minutes =
      logonTimeText.size() >= 2 ? logonTimeText.substr(logonTimeText.size() - 2) : logonTimeText;
  // "09:45" gives 9 * 60 + 45 = 585. "9:45" gives the same, because LeadingNumber stops at the
  // colon in "9:".
  return RoundToInt16(LeadingNumber(hours) * 60 + LeadingNumber(minutes), location);
}

void LogonTimeFromClock(Session& session, int16_t location) {
  session.record.logonTimeText = platform::TimeText(session.io.clock.Now()).substr(0, 5);
  // Worked out from the text just stored, so the two fields agree to the minute.
  session.record.logonMinute = LogonMinuteOf(session.record.logonTimeText, location);
}

namespace {

std::string_view Part(std::string_view text, size_t position, size_t count) {
  // substr throws when the position lies past the end; a short date yields an empty part instead.
  if (position >= text.size()) return {};
  return text.substr(position, count);
}

std::string_view LastTwo(std::string_view text) {
  return text.size() >= 2 ? text.substr(text.size() - 2) : text;
}

}  // namespace

std::string DateFromSlashed(std::string_view mmddyy) {
  std::string date(Part(mmddyy, 0, 2));
  date += '-';
  date += Part(mmddyy, 3, 2);
  date += '-';
  // The year is taken from the end, so "03/15/94" and "03/15/1994" both give "03-15-94". An empty
  // text gives "--".
  date += LastTwo(mmddyy);
  return date;
}

std::string DateFromCallinfo(std::string_view text) {
  std::string date(Part(text, 0, 8));
  for (char& c : date) {
    if (c == '/') c = '-';
  }
  return date;
}

std::string DateFromYymmdd(std::string_view yymmdd) {
  // "940315" gives "03-15-94"; digits that are not there leave their part empty.
  std::string date(Part(yymmdd, 2, 2));
  date += '-';
  date += Part(yymmdd, 4, 2);
  date += '-';
  date += Part(yymmdd, 0, 2);
  return date;
}

std::string TodayAsShortDate(const Session& session) {
  std::string today = platform::DateText(session.io.clock.Now());
  // Skips the two century digits at positions 6 and 7: "03-15-1994" becomes "03-15-94".
  return today.substr(0, 6) + today.substr(8, 2);
}

}  // namespace getsys
