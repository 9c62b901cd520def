#include "putsys/text_drop_file.h"

#include "getsys/drop_file_charset.h"
#include "platform/dos/dos_file.h"

namespace putsys {

std::string PlainNumber(int32_t value) {
  return std::to_string(value);
}

std::string SpacedNumber(int32_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string YesNo(bool yes) {
  return yes ? "Y" : "N";
}

std::string TextDropFile::Contents(const getsys::DropFileText& text) const {
  std::string contents;
  for (size_t n = 1; n <= lines_.size(); ++n) {
    contents += getsys::EncodeDropFileLine(text, static_cast<int>(n), lines_[n - 1]);
    contents += "\r\n";
  }
  return contents;
}

void ReplaceDropFile(const getsys::Session& session, const TextDropFile& file, int16_t location) {
  platform::ReplaceFileAtomically(session.io.paths, session.record.dropFilePath,
                                  file.Contents(session.record.dropFileText), location);
}

}  // namespace putsys
