#pragma once

// A drop-file format's parse fed the fuzz input as the file's bytes, and its build given what
// the parse made of them; or, for the formats that read further files, its reader fed the
// input as its drop file, chosen by its name as the door does.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "getsys/session_record.h"
#include "lintel/select_drop_file_reader.h"

namespace fuzzing {

using Parse = void (*)(std::string_view bytes, std::string_view file,
                       getsys::SessionRecord& record);
using Build = std::string (*)(const getsys::SessionRecord& record);

// Parses `bytes` as a file of its own (no drive, no other files), into a record `before` has
// filled (a file read first in the same session); what the parse made of them is built back
// into a file (where the format is written back), and that file parsed again. A parse refuses
// bad input only with a RunTimeError.
inline void ParseFuzzedDropFile(std::string_view bytes, Parse parse, Build build = nullptr,
                                const std::function<void(getsys::SessionRecord&)>& before = {}) {
  getsys::SessionRecord record;
  try {
    if (before) before(record);
    parse(bytes, "", record);
  } catch (const platform::RunTimeError&) {
    return;
  }
  if (build == nullptr) return;
  const std::string built = build(record);
  getsys::SessionRecord again;
  try {
    parse(built, "", again);
  } catch (const platform::RunTimeError&) {
  }
}

// `relativeName` is the drop file under C:\ ("DOOR.SYS", "PCB/PCBOARD.SYS"); `others` are
// further files the reader may read, by name and bytes.
inline void ReadFuzzedDropFile(
    std::string_view relativeName, std::string_view bytes,
    const std::vector<std::pair<std::string, std::string>>& others = {}) {
  FuzzDrive drive;
  testsupport::TestSession t(drive.Settings());
  drive.dir().WriteFile(relativeName, bytes);
  for (const auto& [name, text] : others) drive.dir().WriteFile(name, text);
  std::string dosName(relativeName);
  std::replace(dosName.begin(), dosName.end(), '/', '\\');
  t.session.record.dropFilePath = "C:\\" + dosName;
  CatchingProgramExit([&] { lintel::SelectDropFileReader(t.session, [] {}); });
}

}  // namespace fuzzing
