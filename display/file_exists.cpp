/*
 * Answers by a trial open for reading; a name left empty by the cuts gives 0 without one.
 */
#include "display/file_exists.h"

#include "platform/dos/dos_file.h"

namespace display {

int16_t FileExists(const getsys::Session& session, std::string_view fileName) {
  std::string_view name = fileName.substr(0, fileName.find('\0'));
  if (name.size() > 79) name = name.substr(0, 79);
  if (name.empty()) return 0;
  return platform::CanOpenForReading(session.io.paths, name) ? -1 : 0;
}

}  // namespace display
