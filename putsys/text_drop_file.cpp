/*
 * Passes drop-file contents to an atomic replace of the session's drop file; the line-based
 * overload first turns its lines into bytes, then takes the same path.
 */
#include "putsys/text_drop_file.h"

#include "platform/dos/dos_file.h"

namespace putsys {

void ReplaceDropFile(const getsys::Session& session, std::string_view contents, int16_t location) {
  platform::ReplaceFileAtomically(session.io.paths, session.record.dropFilePath, contents,
                                  location);
}

void ReplaceDropFile(const getsys::Session& session, const TextDropFile& file, int16_t location) {
  ReplaceDropFile(session, file.Contents(session.record.dropFileText), location);
}

}  // namespace putsys
