/*
 * Keeps a batch file as split lines with a cursor, next_, that NextLine advances and GoTo moves.
 * Lines come out unexpanded; Expand is a separate step on a line it is given, and reads the
 * parameters from the offset that Shift raises.
 */
#include "platform/dos/batch_file.h"

#include <cctype>
#include <utility>

#include "platform/dos/interpreter/command_words.h"
#include "platform/environment.h"

namespace platform {

using interpreter::FirstWord;
using interpreter::SameIgnoringCase;
using interpreter::SkipBlanks;
using interpreter::UpperCase;

BatchFile::BatchFile(std::string_view text, std::vector<std::string> parameters)
    : parameters_(std::move(parameters)) {
  if (size_t end = text.find('\x1a'); end != std::string_view::npos) text = text.substr(0, end);
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(std::move(line));
      line.clear();
      // CR LF is one line end, so the LF is skipped; otherwise each DOS line would be followed by
      // an empty one.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines_.push_back(std::move(line));
}

std::optional<std::string> BatchFile::NextLine() {
  if (next_ >= lines_.size()) return std::nullopt;
  return lines_[next_++];
}

bool BatchFile::IsLabel(std::string_view line) {
  line = SkipBlanks(line);
  return !line.empty() && line.front() == ':';
}

bool BatchFile::GoTo(std::string_view label) {
  label = FirstWord(label);
  while (!label.empty() && label.front() == ':') label.remove_prefix(1);
  // An empty label could otherwise match a line holding only a colon.
  if (label.empty()) return false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!IsLabel(lines_[i])) continue;
    std::string_view name = SkipBlanks(lines_[i]).substr(1);
    if (SameIgnoringCase(FirstWord(name), label)) {
      // The first match wins, and GoTo changes next_ only here, so a failed GOTO leaves the
      // position as it was.
      next_ = i + 1;
      return true;
    }
  }
  return false;
}

void BatchFile::Shift() {
  if (shift_ < parameters_.size()) ++shift_;
}

std::string BatchFile::Expand(std::string_view line, const Environment& environment) const {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone % at the end
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
    } else if (next >= '0' && next <= '9') {
      // With parameters GO, A, B and one Shift, %1 reads index 1 + 1 = 2, which is B, and %2 is
      // past the end and adds nothing.
      size_t index = shift_ + static_cast<size_t>(next - '0');
      if (index < parameters_.size()) out += parameters_[index];
      ++i;
    } else if (size_t close = line.find('%', i + 1); close != std::string_view::npos) {
      std::string name(line.substr(i + 1, close - i - 1));
      std::optional<std::string> value = environment.Get(name);
      if (!value) value = environment.Get(UpperCase(name));
      if (value) out += *value;
      // Continues after the closing %. The name is not empty, as %% was taken above.
      i = close;
    }
    // Otherwise the lone % is dropped and the text after it kept.
  }
  return out;
}

}  // namespace platform
