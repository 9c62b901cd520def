#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "getsys/session_record.h"

namespace getsys {

// A number as the BBS reads it back: its digits, a minus sign when negative, no blanks.
std::string PlainNumber(int32_t value);
// The same with one leading blank when not negative (" 10", "-1").
std::string SpacedNumber(int32_t value);
// "Y" or "N".
std::string YesNo(bool yes);

// The lines of a text drop file as a writer builds them.
class TextDropFile {
 public:
  void Add(std::string_view line) { lines_.emplace_back(line); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Every line in the drop file's character set (EncodeDropFileLine), followed by CR LF.
  std::string Contents(const DropFileText& text = {}) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace getsys
