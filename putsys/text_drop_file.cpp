#include "putsys/text_drop_file.h"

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

std::string TextDropFile::Contents() const {
  std::string contents;
  for (const std::string& line : lines_) {
    contents += line;
    contents += "\r\n";
  }
  return contents;
}

void ReplaceDropFile(const getsys::Session& session, const TextDropFile& file, int16_t location) {
  platform::ReplaceFileAtomically(session.io.paths, session.record.dropFilePath, file.Contents(),
                                  location);
}

}  // namespace putsys
