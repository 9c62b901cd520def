/*
 * Formats numbers and flags as drop file text and joins the collected lines into the file's bytes.
 */
#include "getsys/text_drop_file.h"

#include "getsys/drop_file_charset.h"

namespace getsys {

std::string PlainNumber(int32_t value) {
  return std::to_string(value);
}

std::string SpacedNumber(int32_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string YesNo(bool yes) {
  return yes ? "Y" : "N";
}

std::string TextDropFile::Contents(const DropFileText& text) const {
  std::string contents;
  for (size_t n = 1; n <= lines_.size(); ++n) {
    // The encoder gets line numbers counted from 1, as the parsers count them, while lines_ starts
    // at 0.
    contents += EncodeDropFileLine(text, static_cast<int>(n), lines_[n - 1]);
    contents += "\r\n";
  }
  return contents;
}

}  // namespace getsys
